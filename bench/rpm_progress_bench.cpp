// The wizard's package progress: the sample product's install through the installer object with
// the wizard's package window (realRpmProgress) drawing on a real newt screen in a
// pseudo-terminal, against the same install without a progress display. The agent's package
// carries a file large enough for rpm to report several hundred progress lines. Goal: a ratio of
// at most 1.05. Both sides run in one throw-away root, alternately, each install timed alone and
// removed again untimed; each is checked to install the three packages.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "linux_install/driver/library_binding.h"
#include "linux_install/driver/newt_functions.h"
#include "linux_install/driver/services/run_failure.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/custom_file.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer.h"
#include "processor/singleton.h"
#include "tests/support/sample_machine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rpms.h"
#include "tests/support/zip_writer.h"

namespace {

constexpr size_t kPayloadBytes = 48 * 1024 * 1024;

// The sample bundle with an agent package that installs a large file.
std::string LargeBundle(const test_support::TempDir& dir) {
    test_support::RpmPackage agent;
    agent.name = "KeepwellAgent";
    agent.version = "12.5.12420";
    agent.release = "7";
    agent.arch = "x86_64";
    agent.summary = "KeepwellAgent with a large file";
    agent.description = "The sample agent package with a file for many progress lines.";
    agent.files = {{"/usr/share/veltran-bench/payload.bin", std::string(kPayloadBytes, '\0')}};
    return dir.WriteFile("large.zip", test_support::SampleBundleWith(agent));
}

// One install of the product's feature, timed, with the wizard's package window or without a
// display; then its removal, untimed.
double TimeInstall(bool with_window) {
    double ms = 0;
    {
        Installer installer(false);
        installer.SelectComponents("KeepwellAgent");
        installer.AddSelectedFeatures();
        InstallTransaction& transaction = installer.GetTransaction();
        transaction.CheckDependencies();
        transaction.AddCustomFile(
            std::make_unique<CustomFile>(installer.GetUninstallDir(), u"uninstall.xml"));
        std::unique_ptr<rpmProgress> window;
        if (with_window)
            window = CreateRealRpmProgress("Installing Backup Agent Packages",
                                           transaction.GetTotalSize());
        transaction.SetProgress(window.get());
        ms = bench::TimeMs([&] { installer.ExecuteTransaction(); });
        transaction.SetProgress(nullptr);
    }
    bench::Require(test_support::InstalledPackages().size() == 3, "the install");
    const char* bundle = Options::packagesBundle;
    Options::packagesBundle = nullptr;
    Installer(true).ExecuteTransaction();
    Options::packagesBundle = bundle;
    bench::Require(test_support::InstalledPackages().empty(), "the removal");
    return ms;
}

// In the pseudo-terminal: newt up, then the rounds; the times go to `report`.
int Measure(int report) {
    setenv("TERM", "xterm", 1);
    Binding::LoadNewtLibraries(Binding::kNewtSystemNames, "", "", true);
    newtInit();
    newtCls();
    TextUiActive = 1;
    std::vector<double> window_times;
    std::vector<double> plain_times;
    for (int round = 0; round < bench::kRounds; ++round) {
        plain_times.push_back(TimeInstall(false));
        window_times.push_back(TimeInstall(true));
    }
    newtFinished();
    for (int round = 0; round < bench::kRounds; ++round) {
        const double pair[2] = {window_times[round], plain_times[round]};
        if (write(report, pair, sizeof pair) != sizeof pair) return 1;
    }
    return 0;
}

}  // namespace

int main(int, char** argv) {
    if (!test_support::ThrowawayRoot::Unavailable().empty()) {
        printf("rpm_progress_bench: %s\n", test_support::ThrowawayRoot::Unavailable().c_str());
        return 0;
    }
    ResolveProgramPath(argv);
    Processor::InitAllocator();
    InitTextConverter();
    test_support::TempDir dir;
    const std::string bundle = LargeBundle(dir);
    test_support::SampleMachine machine;
    const test_support::RunResult run = machine.Run([&] {
        test_support::SampleMachine::Prepare();
        Options::tmpDir = "/var/tmp";
        Options::packagesBundle = bundle.c_str();
        int pipe_fds[2];
        bench::Require(pipe(pipe_fds) == 0, "pipe");
        int master = -1;
        const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
        bench::Require(child >= 0, "forkpty");
        if (child == 0) {
            close(pipe_fds[0]);
            // The terminal is newt's; what goes wrong is kept for the report.
            FILE* errors = fopen("/tmp/rpm_progress_bench.err", "w");
            if (errors != nullptr) dup2(fileno(errors), 2);
            try {
                _exit(Measure(pipe_fds[1]));
            } catch (...) {
                // The failure on the console, not in a box that waits for a key.
                newtFinished();
                TextUiActive = 0;
                _exit(ReportRunFailure(std::current_exception()) + 100);
            }
        }
        close(pipe_fds[1]);
        // What newt draws is read and dropped, so that the terminal never blocks it.
        char screen[65536];
        while (read(master, screen, sizeof screen) > 0) {
        }
        int status = 0;
        const bool measured =
            waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!measured)
            fprintf(stderr, "%s",
                    test_support::ReadFileOrDie("/tmp/rpm_progress_bench.err").c_str());
        bench::Require(measured, "the rounds in the pseudo-terminal");
        double pair[2];
        while (read(pipe_fds[0], pair, sizeof pair) == sizeof pair)
            printf("%f %f\n", pair[0], pair[1]);
        fflush(stdout);
    });
    bench::Require(run.exit_code == 0, ("the benchmark's root:\n" + run.err).c_str());
    std::vector<double> window_times;
    std::vector<double> plain_times;
    double window = 0;
    double plain = 0;
    for (const char* at = run.out.c_str(); sscanf(at, "%lf %lf", &window, &plain) == 2;) {
        window_times.push_back(window);
        plain_times.push_back(plain);
        at = strchr(at, '\n');
        if (at == nullptr) break;
        ++at;
    }
    bench::Require(window_times.size() == static_cast<size_t>(bench::kRounds), "every round");
    bench::PrintRow("install with the package window", "realRpmProgress", "no display",
                    bench::Compare(window_times, plain_times), 1.05);
    return 0;
}
