// What a program makes durable, and in which order: it runs with the preloaded sync log
// (sync_log_shim.c), which records every fsync, fdatasync and rename that succeeds.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process_runner.h"

namespace test_support {

struct SyncLogRun {
    RunResult result;
    // In order: "fsync <path>", "fdatasync <path>", "rename <from> <to>".
    std::vector<std::string> calls;
};

// Runs `program` as RunProgram does, with the sync log preloaded.
SyncLogRun RunWithSyncLog(const std::string& program, const std::vector<std::string>& args,
                          RunOptions options = RunOptions());

}  // namespace test_support
