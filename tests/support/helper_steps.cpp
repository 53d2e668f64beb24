/*
 * Runs a helper program once, with the commands of all steps as its arguments, and returns or
 * checks the lines it prints. Both public functions go through RunCommands, so the steps share one
 * process and later commands meet the state that earlier ones left.
 */
#include "tests/support/helper_steps.h"

#include <gtest/gtest.h>

#include "tests/support/text_lines.h"

namespace test_support {

namespace {

RunResult RunCommands(const std::string& helper, const std::vector<HelperStep>& steps,
                      const RunOptions& options) {
    std::vector<std::string> args;
    for (const HelperStep& step : steps) args.push_back(step.command);
    return RunProgram(HelperPath(helper), args, options);
}

}  // namespace

std::vector<std::string> RunHelperSteps(const std::string& helper,
                                        const std::vector<HelperStep>& steps,
                                        const RunOptions& options, int* exit_code, int* signal) {
    const RunResult result = RunCommands(helper, steps, options);
    if (exit_code != nullptr) *exit_code = result.exit_code;
    if (signal != nullptr) *signal = result.signal;
    return SplitLines(result.out);
}

void ExpectHelperSteps(const std::string& helper, const std::vector<HelperStep>& steps,
                       const RunOptions& options, const std::string& context) {
    const RunResult result = RunCommands(helper, steps, options);
    EXPECT_EQ(result.exit_code, 0) << context << ": " << result.err;
    const std::vector<std::string> lines = SplitLines(result.out);
    // Being fatal, this check keeps the loop from indexing past the end of lines: with three steps
    // and two lines the test fails here and no answer is compared.
    ASSERT_EQ(lines.size(), steps.size()) << context << ": " << result.out;
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(lines[i], steps[i].expected) << context << ": " << steps[i].command;
}

}  // namespace test_support
