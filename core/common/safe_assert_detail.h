// Test-only access to the assertion state.
#pragma once

#include "core/common/safe_assert.h"

namespace Common::detail {

// The event callback currently set (null when none).
AssertEventCallback GetAssertEventCallback();

}  // namespace Common::detail
