// Test-only seam of the lock layer.
#pragma once

namespace LinuxEx::detail {

// Makes every file look as if statfs gave this f_type (0: the real one), so that the back
// ends for CIFS can be tested on a local file system.
void SetFileSystemTypeForTest(long type);

}  // namespace LinuxEx::detail
