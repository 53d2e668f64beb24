// Test-only view into an event.
#pragma once

#include <cstddef>

#include "core/common/unix/event.h"

namespace Common::detail {

// The number of blocking waits registered with the event.
size_t GetEventWaiterCount(Event& event);

}  // namespace Common::detail
