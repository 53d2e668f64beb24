// Runs the SMB helper under per-process conditions, the helper's path given:
//   limit:<path>    raises the descriptor limit as far as it goes, holds a descriptor at its top
//                   and runs "masters"; prints "limit <soft limit> ms <ms> lines <lines read>"
//   sigpipe:<path>  runs "masters" with SIGPIPE at its default, with a handler and ignored;
//                   prints the disposition before and after, one line per run
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/linex/smb_supp/impl/smb_browser_detail.h"
#include "core/linex/smb_supp/impl/vsamba_runner.h"
#include "tests/support/helper_command.h"

namespace {

void Count(const std::string&, void* context) { ++*static_cast<int*>(context); }

void OnSigpipe(int) {}

const char* Disposition() {
    struct sigaction current = {};
    sigaction(SIGPIPE, nullptr, &current);
    if (current.sa_handler == SIG_DFL) return "default";
    if (current.sa_handler == SIG_IGN) return "ignored";
    return "handler";
}

int RaiseLimitAndRun() {
    rlimit limit = {1048576, 1048576};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
    }
    if (dup2(0, static_cast<int>(limit.rlim_cur - 1)) < 0) return 1;
    int lines = 0;
    const auto start = std::chrono::steady_clock::now();
    if (RunVsambaAndWait({"masters"}, Count, &lines) != 0) return 1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("limit %llu ms %lld lines %d\n", static_cast<unsigned long long>(limit.rlim_cur),
                static_cast<long long>(ms), lines);
    return 0;
}

int RunWithEachDisposition() {
    for (const auto handler : {SIG_DFL, OnSigpipe, SIG_IGN}) {
        signal(SIGPIPE, handler);
        const char* before = Disposition();
        int lines = 0;
        if (RunVsambaAndWait({"masters"}, Count, &lines) != 0 || lines != 1) return 1;
        std::printf("%s %s\n", before, Disposition());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const test_support::HelperCommand command = test_support::SplitHelperCommand(argv[1]);
    const char* const paths[] = {command.value, nullptr};
    LinuxEx::detail::SetHelperPathsForTesting(paths);
    if (command.verb == "limit") return RaiseLimitAndRun();
    if (command.verb == "sigpipe") return RunWithEachDisposition();
    return 2;
}
