// Test-only seam: the fixed directories of the desktop opener are looked up below `root`
// ("" for the real ones), so that tests reach fake programs instead of real browsers.
#pragma once

#include <string>

namespace LinuxEx::detail {

void SetDesktopProgramRootForTest(const std::string& root);

}  // namespace LinuxEx::detail
