/*
 * Checks the fake program folder end to end by running one script twice, first by path and then
 * through PATH, and comparing the log with the exact arguments.
 */
#include "tests/support/fake_programs.h"

#include <gtest/gtest.h>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::FakeProgramFolder;

TEST(FakeProgramFolderTest, LogsEveryArgumentVectorExactlyAndRunsTheBody) {
    test_support::TempDir temp;
    FakeProgramFolder folder(temp.Join("a/bin"));
    const std::string path = folder.Add("tool", "echo ran; exit 3");
    EXPECT_TRUE(folder.Calls("tool").empty());

    // These arguments would be split, dropped or expanded by careless quoting or a log read line
    // by line.
    const std::vector<std::string> tricky = {"two words", "it's", "line\nbreak", "", "$HOME"};
    const auto first = test_support::RunProgram(path, tricky);
    EXPECT_EQ(first.exit_code, 3);
    EXPECT_EQ(first.out, "ran\n");
    test_support::RunOptions options;
    options.search_path = true;
    options.set_env["PATH"] = folder.PathFirst("/usr/bin:/bin");
    EXPECT_EQ(test_support::RunProgram("tool", {}, options).exit_code, 3);

    const auto calls = folder.Calls("tool");
    ASSERT_EQ(calls.size(), 2u);
    std::vector<std::string> expected = {path};
    expected.insert(expected.end(), tricky.begin(), tricky.end());
    EXPECT_EQ(calls[0], expected);
    // Started by bare name, the script still logs its full path, because bash receives the file
    // found by the search as "$0".
    EXPECT_EQ(calls[1], std::vector<std::string>{path});
    EXPECT_TRUE(folder.WaitForCalls("tool", 2, 0));
    EXPECT_FALSE(folder.WaitForCalls("tool", 3, 50));
}

}  // namespace
