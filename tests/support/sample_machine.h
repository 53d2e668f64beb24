// The machine on which mvsetup installs the sample product: a throw-away root with the fakes of
// the system programs that Debian lacks or that cannot act here (tests/system_fakes, each at its
// absolute path), a kernel build tree for the running release, the folder of the packages'
// signing key, and the control files of the stand-ins that the sample packages install. The
// scenario tests, the demo and the benchmarks run the built installer in it.
//
//     test_support::SampleMachine machine;
//     machine.Run([&] {
//         test_support::SampleMachine::Prepare({{"password", "secret"}});
//         const auto install = test_support::RunInstaller(
//             test_support::MvsetupPath(), {"--auto", "--packages-bundle",
//                                           test_support::SampleBundlePath(), ...});
//         EXPECT_EQ(install.exit_code, 0);
//     });
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/test_rpms.h"
#include "tests/support/throwaway_root.h"
#include "tests/support/zip_writer.h"

namespace test_support {

// The built installer, its test build without the 2-second wait after each service start, and
// the package containers of the sample product and of its newer release.
std::string MvsetupPath();
std::string QuickMvsetupPath();
std::string SampleBundlePath();
std::string NewerBundlePath();

// Paths inside the machine.
constexpr char kInstallerLogPath[] = "/var/log/morvalint-setup.log";
constexpr char kUninstallerPath[] = "/usr/lib/Veltran/Keepwell/uninstall/uninstall";
constexpr char kUninstallDir[] = "/usr/lib/Veltran/Keepwell/uninstall";
constexpr char kPrivateRpmDatabase[] = "/var/lib/Veltran/.rpmdb";
// Where the stand-ins record their calls, one line each, and read what a test sets.
constexpr char kStandInCalls[] = "/var/lib/veltran-stand-ins/calls";
constexpr char kStandInControl[] = "/etc/veltran-stand-ins";

class SampleMachine {
public:
    SampleMachine();
    SampleMachine(const SampleMachine&) = delete;
    SampleMachine& operator=(const SampleMachine&) = delete;

    ThrowawayRoot& root() { return root_; }

    // Gives the runs a temporary directory and a home directory ("/root") of their own, empty at
    // first, so that what other programs of the host write into theirs never shows.
    void IsolateTemporaryAndHome() {
        root_.Tmpfs("/var/tmp", 01777);
        root_.Tmpfs("/root", 0700);
    }

    // Runs `body` in the machine (ThrowawayRoot::Run).
    RunResult Run(const std::function<void()>& body,
                  const RunOptions& options = RunOptions()) const {
        return root_.Run(body, options);
    }

    // In a body: makes the kernel build tree of the running release, "/etc/pki/rpm-gpg" and the
    // stand-ins' control folder, with the SHA-256 digests of the secrets that the registration
    // tool and the role shell are to receive ("password", "token", "qms-password").
    static void Prepare(const std::map<std::string, std::string>& secrets = {});

private:
    ThrowawayRoot root_;
};

// The members of the installer's built resource archive, in its order, with `changes`: a
// member's new content, or none to leave the member out (a name not in the archive is added).
std::vector<ZipMember> ResourceArchiveMembers(
    const std::map<std::string, std::optional<std::string>>& changes = {});
// The files of the sample product's package container (its RPMs and "blkshot26_modules.lst"),
// for bundles of a test's own.
std::vector<ZipMember> SampleBundleMembers();
// A zip of those files with the sample's package of `package`'s name replaced by `package`.
std::string SampleBundleWith(const RpmPackage& package);

// In a body: a copy of the installer `program` as `dir`/mvsetup with `archive` (a zip) as the
// ".dat" beside it, which replaces its own archive; returns the copy's path.
std::string InstallerWithArchive(const std::string& program, const std::string& dir,
                                 const std::string& archive);

// What a run of the installer takes over from the test's environment: the sanitizers' options,
// and the suppressions of what LeakSanitizer finds in the libraries that the installer loads.
std::map<std::string, std::string> SanitizerEnvironment();

// In a body: runs the installer (or the installed uninstaller) as root does from a login shell:
// HOME "/root", the system's PATH, the C locale, the sanitizers' options, plus `env`.
RunResult RunInstaller(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {});

// In a body: the installer's log, the stand-ins' calls, "name-version" of each package of the
// private RPM database (sorted), and a stand-in's control file.
std::string InstallerLogText();
std::vector<std::string> StandInCalls();
std::vector<std::string> InstalledPackages();
void WriteStandInControl(const std::string& name, const std::string& content);

// Whether `text` holds `part`; whether an entry (a link too) is at `path`.
bool Holds(const std::string& text, const std::string& part);
bool Exists(const std::string& path);

}  // namespace test_support
