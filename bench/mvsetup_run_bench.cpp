// The installer run's own cost: an unattended install and uninstall of the sample product
// through mvsetup and its installed uninstaller, against the peer that runs the same
// transactions through the installer object alone (installer_object_peer), each in a throw-away
// root of its own. mvsetup runs with --skip-svc-start and --skip-registration, so that neither
// the wait after each service start nor the registration tool's retries count. Goal: a ratio of
// at most 1.1. Each side is checked to install the product's packages and to remove them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "tests/support/sample_machine.h"

namespace {

using test_support::RunInstaller;
using test_support::RunResult;

const std::vector<std::string> kInstalled = {"KeepwellAgent-12.5.12420",
                                             "blkshot26_modules-0.7.120", "dkms-2.2.0.3"};

// Milliseconds of one install and uninstall in a new throw-away root: `install` and `uninstall`
// run there, timed together; the packages are checked outside the timing.
double TimeInRoot(const std::function<RunResult()>& install,
                  const std::function<RunResult()>& uninstall) {
    test_support::SampleMachine machine;
    const RunResult round = machine.Run([&] {
        test_support::SampleMachine::Prepare();
        const auto start = std::chrono::steady_clock::now();
        const RunResult installed = install();
        const auto middle = std::chrono::steady_clock::now();
        const std::vector<std::string> packages = test_support::InstalledPackages();
        const auto resumed = std::chrono::steady_clock::now();
        const RunResult removed = uninstall();
        const auto end = std::chrono::steady_clock::now();
        const bool ok = installed.exit_code == 0 && removed.exit_code == 0 &&
                        packages == kInstalled && test_support::InstalledPackages().empty();
        if (!ok) {
            fprintf(stderr, "%s%s%s%s", installed.out.c_str(), installed.err.c_str(),
                    removed.out.c_str(), removed.err.c_str());
            fflush(stderr);
            _exit(1);
        }
        const double ms =
            std::chrono::duration<double, std::milli>(middle - start + end - resumed).count();
        printf("%f\n", ms);
        fflush(stdout);
    });
    bench::Require(round.exit_code == 0, ("a side's install and uninstall:\n" + round.err).c_str());
    return std::atof(round.out.c_str());
}

}  // namespace

int main() {
    if (!test_support::ThrowawayRoot::Unavailable().empty()) {
        printf("mvsetup_run_bench: %s\n", test_support::ThrowawayRoot::Unavailable().c_str());
        return 0;
    }
    const std::string bundle = test_support::SampleBundlePath();
    const std::string peer = VELTRAN_INSTALLER_OBJECT_PEER;
    const auto ours = [&] {
        return TimeInRoot(
            [&] {
                return RunInstaller(test_support::MvsetupPath(),
                                    {"--auto", "--skip-svc-start", "--skip-registration",
                                     "--packages-bundle", bundle});
            },
            [] { return RunInstaller(test_support::kUninstallerPath, {"--auto"}); });
    };
    const auto theirs = [&] {
        return TimeInRoot(
            [&] {
                return RunInstaller(peer, {"install", bundle});
            },
            [&] { return RunInstaller(peer, {"uninstall"}); });
    };
    std::vector<double> our_times;
    std::vector<double> peer_times;
    for (int round = 0; round < bench::kRounds; ++round) {
        peer_times.push_back(theirs());
        our_times.push_back(ours());
    }
    bench::PrintRow("install+uninstall the sample product", "mvsetup", "Installer object",
                    bench::Compare(our_times, peer_times), 1.1);
    return 0;
}
