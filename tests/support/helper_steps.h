// Drives a helper program whose arguments are commands, each answered by one line of output:
// per-process behaviour is checked step by step in one fresh process.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process_runner.h"

namespace test_support {

struct HelperStep {
    std::string command;
    std::string expected;  // the helper's answer line
};

// The answer lines of `helper` run with the steps' commands; its exit status in *exit_code and
// the signal that ended it (or 0) in *signal when given.
std::vector<std::string> RunHelperSteps(const std::string& helper,
                                        const std::vector<HelperStep>& steps,
                                        const RunOptions& options, int* exit_code = nullptr,
                                        int* signal = nullptr);

// Expects exit status 0 and each step's answer in order; `context` names the run in failures.
void ExpectHelperSteps(const std::string& helper, const std::vector<HelperStep>& steps,
                       const RunOptions& options, const std::string& context = "");

}  // namespace test_support
