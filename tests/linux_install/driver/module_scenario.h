// The snapshot module's installation in a throw-away root: fakes of dkms, rmmod, depmod,
// modprobe, chkconfig and lsof at their system paths (none of them could act on this machine's
// kernel), a "/proc/modules" of the test and the distribution's identifying file under the
// system root (system_root_scope.h), and the running kernel's release set. The real gcc, make
// and perl stay.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/linux_install/driver/system_root_scope.h"
#include "tests/support/log_capture.h"
#include "tests/support/throwaway_root.h"

namespace module_test {

using Calls = std::vector<std::vector<std::string>>;

inline constexpr char kName[] = "blkshot26";
inline constexpr char kVersion[] = "0.10.1";
inline constexpr char kRelease[] = "3.10.0-862.el7.x86_64";

inline constexpr char kDkms[] = "/usr/sbin/dkms";
inline constexpr char kRmmod[] = "/sbin/rmmod";
inline constexpr char kDepmod[] = "/sbin/depmod";
inline constexpr char kModprobe[] = "/sbin/modprobe";
inline constexpr char kChkconfig[] = "/sbin/chkconfig";
inline constexpr char kLsof[] = "/sbin/lsof";
inline constexpr char kWeakModules[] = "/sbin/weak-modules";

// "/var/lib/dkms/blkshot26/0.10.1/"
std::string TreeDirectory();

struct DkmsAnswer {
    std::string output;
    int exit_code = 0;
};
// dkms's answer when it installed the module.
extern const DkmsAnswer kInstalled;

// What a run records besides the fakes' calls.
struct RunRecord {
    const test_support::LogCapture& log;
    std::vector<std::string> commands;  // the command lines the installer noted, in order

    bool Logged(const std::string& line) const;
};

class ModuleScenario {
public:
    ModuleScenario();

    test_support::ThrowawayRoot& root() { return root_; }

    // The answers of successive "dkms install" calls; the last one repeats.
    void SetInstallAnswers(const std::vector<DkmsAnswer>& answers);
    // Bash run for "dkms build" (by default it prints the phase texts and exits with 0) and
    // "dkms ldtarball" (by default it exits with 0).
    void SetBuildBody(const std::string& body);
    void SetTarballBody(const std::string& body);
    // The text of "/proc/modules" (empty by default).
    void SetLoadedModules(const std::string& text);
    // The machine is a distribution with these flags (a flags value of "def_config"); by default
    // it is none that the rules know.
    void SetDistribution(const std::string& flags) const { machine_.BeDistribution(flags); }

    // A path in the folder that the fakes and the test share.
    std::string Shared(const std::string& name) const;
    // The system root of the run, which holds "proc/modules".
    const std::string& SystemRoot() const { return machine_.root().path(); }

    // Runs `body` in the root, unattended unless it says otherwise, with the status word's bit
    // 0x2 cleared as the run clears it, the installer log captured at `log_level` and the noted
    // commands recorded. Its output is in the result.
    test_support::RunResult Run(const std::function<void(RunRecord&)>& body, int log_level = 2);

    Calls FakeCalls(const std::string& fake) const { return root_.FakeCalls(fake); }
    // The subcommands of the dkms calls, in order ("install", "build", ...).
    std::vector<std::string> DkmsSteps() const;

private:
    void WriteShared(const std::string& name, const std::string& text) const;

    test_support::SystemRootScope machine_;
    test_support::ThrowawayRoot root_;
};

// Within a run: makes the directory and its parents, or writes the file (making its folder).
void MakeDirs(const std::string& path);
void WriteFileAt(const std::string& path, const std::string& text);

// The argument vector of "dkms <step> -m blkshot26 -v 0.10.1" and what follows.
std::vector<std::string> DkmsCall(const std::string& step,
                                  const std::vector<std::string>& rest = {});

}  // namespace module_test
