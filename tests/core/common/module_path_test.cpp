/*
 * Checks how a program finds its own path, and the path joining that goes with it. The process
 * tests copy a small helper program into a temporary directory, start it in different ways and
 * read the three lines it prints: the path, its UTF-16 units in hex and the program name.
 */
#include "core/common/module_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::RunOptions;
using test_support::RunProgram;
using test_support::TempDir;

struct PathCase {
    const char* base;
    const char* relative;
    const char* expected;
};

// A "..” at the root stays at the root, an absolute second path replaces the base, and a trailing
// slash is dropped.
TEST(AppendPathNormalizedTest, ResolvesDotsAndSlashes) {
    const PathCase cases[] = {
        {"/opt/app", "./bin/../run/x", "/opt/app/run/x"},
        {"/", "../a", "/a"},
        {"/home/u", "dir/../mvsetup", "/home/u/mvsetup"},
        {"/home/u", "/tmp/x", "/tmp/x"},
        {"", "/tmp//x/./y/", "/tmp/x/y"},
        {"/a/b", "../../..", "/"},
        {"/a", "..", "/"},
        {"/a/b", "", "/a/b"},
    };
    for (const auto& c : cases) {
        std::string path = c.base;
        Common::AppendPathNormalized(path, c.relative);
        EXPECT_EQ(path, c.expected) << c.base << " + " << c.relative;
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string CopyHelper(const std::string& dir) {
    const std::string target = dir + "/module_path_helper";
    const std::string content =
        test_support::ReadFileOrDie(test_support::HelperPath("module_path_helper"));
    FILE* f = std::fopen(target.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    // A file made by fopen has no execute permission, so the copy could not be started without
    // this.
    chmod(target.c_str(), 0755);
    return target;
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    // Gives an empty string when the path cannot be resolved, which then fails the comparison in
    // the caller.
    return realpath(path.c_str(), buffer) ? buffer : "";
}

TEST(ModulePathTest, StartedByRelativePath) {
    TempDir dir;
    CopyHelper(dir.path());
    RunOptions options;
    options.working_dir = dir.path();
    const auto lines = Lines(RunProgram("./module_path_helper", {}, options).out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], dir.path() + "/module_path_helper");
    EXPECT_EQ(lines[2], "module_path_helper");
}

TEST(ModulePathTest, StartedWithDotDotInItsName) {
    TempDir dir;
    CopyHelper(dir.path());
    // The directory has to exist even though the name leaves it at once, because the system looks
    // up `sub` before it follows "..".
    mkdir(dir.Join("sub").c_str(), 0755);
    RunOptions options;
    options.working_dir = dir.path();
    const auto lines = Lines(RunProgram("sub/../module_path_helper", {}, options).out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], dir.path() + "/module_path_helper");
}

TEST(ModulePathTest, StartedThroughPath) {
    TempDir dir;
    CopyHelper(dir.path());
    RunOptions options;
    options.search_path = true;
    options.set_env["PATH"] = dir.path();
    // The helper is not started from its own directory, so its location has to come from the PATH
    // entry.
    options.working_dir = "/";
    const auto lines = Lines(RunProgram("module_path_helper", {}, options).out);
    ASSERT_EQ(lines.size(), 3u);
    // The expected path is resolved too, so a symbolic link on the way to the temporary directory
    // does not matter here.
    EXPECT_EQ(lines[0], RealPath(dir.path() + "/module_path_helper"));
}

TEST(ModulePathTest, NonUtf8BytesMapToThePrivateUseRange) {
    TempDir dir;
    // Byte 0xE9 followed by a slash is not valid UTF-8, which makes this directory name
    // undecodable as text.
    const std::string sub = dir.Join("caf\xe9");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string program = CopyHelper(sub);
    const auto lines = Lines(RunProgram(program, {}).out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], program);
    // The stray byte appears as 0xF800 + 0xE9 = 0xF8E9, while the ASCII characters around it keep
    // their values. The narrow path above still has the original byte.
    EXPECT_NE(lines[1].find("0063 0061 0066 f8e9 002f"), std::string::npos) << lines[1];
}

}  // namespace
