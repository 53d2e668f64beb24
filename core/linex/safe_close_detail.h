// Test-only seam: replaces the C library's close with a fake, to produce failures that a
// real descriptor cannot give on demand.
#pragma once

namespace LinuxEx::detail {

using CloseFunction = int (*)(int);
void SetLibcCloseForTest(CloseFunction function);

}  // namespace LinuxEx::detail
