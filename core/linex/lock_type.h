// The lock kinds of the byte-range lock layer.
#pragma once

#include <cstdint>

namespace LinuxEx {

enum LockType { LOCK_NONE = 0, LOCK_SHARED = 1, LOCK_EXCLUSIVE = 2 };

// The region of a whole-file lock: start 0 and this length.
constexpr int64_t kWholeFileLength = INT64_MAX;

}  // namespace LinuxEx
