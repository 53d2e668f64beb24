// The checks of the running system before anything is installed: kernels too old to support,
// and a notice of known problems (kernel builds with known defects, a 2.4 kernel with LVM
// volumes, device nodes that disagree with the kernel's partition table, a missing UTF-8
// module) that the user acknowledges before the installation goes on.
#pragma once

#include <string>

// Returns when the running kernel is 2.4.18 or later; else throws FatalError naming the release.
// A release that does not read as three numbers is refused.
void check_kernel_version();

// The known problems, each "* <text>\n", in a fixed order; empty when there are none. A source
// that cannot be read adds nothing.
std::string CheckPrerequisites();

// The problems of CheckPrerequisites, when there are any: a box titled "Warning" with the one
// button "OK", or unattended "Warning" and the text on standard output.
void ShowPrerequisiteWarnings();
