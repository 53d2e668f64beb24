// "dkms build" of the snapshot module under a progress window.
#pragma once

// Builds the module with the distribution's dkms options; its output goes to the installer
// log as it comes. True when the build exited with 0; otherwise the failure message (which
// names dkms's "make.log") has been shown.
bool RunDkmsBuild(const char* name, const char* version);
