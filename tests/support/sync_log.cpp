#include "tests/support/sync_log.h"

#include <fstream>

#include "tests/support/temp_dir.h"

namespace test_support {

SyncLogRun RunWithSyncLog(const std::string& program, const std::vector<std::string>& args,
                          RunOptions options) {
    const TempDir dir;
    const std::string log = dir.Join("sync.log");
    options.set_env["LD_PRELOAD"] = HelperPath("sync_log_shim.so");
    options.set_env["VELTRAN_SYNC_LOG"] = log;
    // A sanitizer's run-time library would rather come first; this one only forwards calls.
    options.set_env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    SyncLogRun run;
    run.result = RunProgram(program, args, options);
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) run.calls.push_back(line);
    return run;
}

}  // namespace test_support
