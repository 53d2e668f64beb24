// Whether the running kernel can build external modules, and the extra dkms options some
// distributions need. A problem is a text for the user in the console charset; empty when
// there is none.
#pragma once

#include <string>

// "/lib/modules/<release>/build" must be a directory: otherwise the text that asks for the
// kernel sources.
std::string CheckKernelBuildDir();

// With --skip-prereq-check nothing is checked. Otherwise the build directory, then gcc compiles
// a test object in a new directory "/tmp/mvsetup.XXXXXX", which is removed when it succeeds and
// kept, with gcc's "test.log", when it fails.
std::string CheckGccBuild();

// "<name> --version" must succeed (its output is discarded).
std::string CheckCommandPresent(const char* name);
// CheckCommandPresent under a status popup; a problem is also logged.
std::string CheckRequiredPackage(const char* name);

// Appends by the distribution's flags, each option followed by a blank: "--config <file> "
// (the running kernel's configuration in "/boot"), "--no-clean-kernel ", "--kernelsourcedir
// /lib/modules/<release>/source/ " (after linking the build tree's "Module.symvers" into it).
// False, after showing why, when the kernel sources are incomplete.
bool BuildDkmsOptions(std::string& options);
