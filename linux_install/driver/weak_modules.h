// The fallback for Red Hat Enterprise Linux 5, 6 and 7: a module prebuilt in the dkms tree for a
// kernel of the same base as the running one, registered with "/sbin/weak-modules", which says
// whether it is compatible with the running kernel.
#pragma once

#include <string>

// The running kernel as the fallback needs it: its release and uname's machine field.
struct RunningKernel {
    std::string release;
    std::string machine;
};

// The release up to the first "." after its first "-" ("3.10.0-514.21.2.el7.x86_64" gives
// "3.10.0-514"); empty without a "-" or without a "." after it.
std::string ExtractKernelBaseVersion(const std::string& release);

// Whether the release holds ".el7.", ".el6." or ".el5".
bool IsRhelKernel(const std::string& release);

// Tries the dkms tree's entries in directory order; true once weak-modules accepted one (bit
// 0x2 of the status word is then set).
bool InstallModuleViaWeakModules(const char* name, const char* version);

// Registers the modules of "/var/lib/dkms/<name>/<version>/<kernel>/<machine>/module" with
// weak-modules, after making "/lib/modules/<running release>/weak-updates/"; true when its
// output says they are compatible with the running kernel.
bool TryWeakModulesForKernel(const std::string& kernel, const char* name, const char* version,
                             const RunningKernel& running);
