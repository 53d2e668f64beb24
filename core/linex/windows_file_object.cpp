/*
 * Releases exactly the requested region by passing a non-waiting LOCK_NONE request to SysLockOp,
 * and asserts that it succeeded.
 */
#include "core/linex/windows_file_object.h"

#include "core/common/safe_assert.h"

namespace LinuxEx {

void WindowsFileObject::DoUnlockRegion(int owner, int64_t start, int64_t length, LockType) {
    const int res = SysLockOp(owner, start, length, LOCK_NONE, false);
    COMMON_SAFE_ASSERT(res == 0, "core/linex/filelock", 680);
}

}  // namespace LinuxEx
