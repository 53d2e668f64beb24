// Test-only seams of the user cache.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/linex/user_info.h"

namespace LinuxEx::detail {

// Replaces the database read behind the cache (null: LookupUser) and the clock (null: time).
void SetUserLookupForTest(bool (*lookup)(uint32_t uid, UserInfo& out));
void SetUserCacheClockForTest(time_t (*now)());

}  // namespace LinuxEx::detail
