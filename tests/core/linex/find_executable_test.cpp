/*
 * Checks where FindExecutable looks and how long it believes an earlier answer. The tests put
 * small scripts into subdirectories of a temporary directory, point PATH at them and compare the
 * returned path, where an empty string means not found. Because results are cached between calls,
 * each test that creates its own program uses a separate name.
 */
#include "core/linex/find_executable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using LinuxEx::FindExecutable;

class FindExecutableTest : public ::testing::Test {
protected:
    // An executable script dir/name; dir is created when missing.
    std::string AddProgram(const std::string& dir, const std::string& name) {
        mkdir(dir_.Join(dir).c_str(), 0755);
        const std::string path = dir_.WriteFile(dir + "/" + name, "#!/bin/sh\n");
        // Sets the execute bits explicitly, whatever the umask left on the new file.
        chmod(path.c_str(), 0755);
        return path;
    }
    // A name no other test and no system directory uses.
    std::string UniqueName(const char* what) {
        // For example "veltran-moved-1234" in process 1234: the word keeps tests of one process
        // apart, the number keeps parallel runs apart.
        return std::string("veltran-") + what + "-" + std::to_string(getpid());
    }

    test_support::TempDir dir_;
    const test_support::ScopedEnv path_{"PATH"};
};

// Needs a real /sbin/ldconfig on the machine; the copy in PATH must lose to it.
TEST_F(FindExecutableTest, SystemDirectoriesComeFirst) {
    AddProgram("path", "ldconfig");
    path_.Set(dir_.Join("path").c_str());
    EXPECT_EQ(FindExecutable("ldconfig"), "/sbin/ldconfig");
}

TEST_F(FindExecutableTest, SearchesPathAndForgetsWhatWentAway) {
    const std::string name = UniqueName("moved");
    path_.Set((dir_.Join("a") + ":" + dir_.Join("b/")).c_str());
    // Neither directory exists yet. This miss must not stick, since the next lookup has to find
    // the program.
    EXPECT_EQ(FindExecutable(name), "");
    const std::string in_a = AddProgram("a", name);
    EXPECT_EQ(FindExecutable(name), in_a);
    unlink(in_a.c_str());
    const std::string in_b = AddProgram("b", name);
    EXPECT_EQ(FindExecutable(name), in_b);
    // A cached path is checked on every call.
    unlink(in_b.c_str());
    EXPECT_EQ(FindExecutable(name), "");
}

TEST_F(FindExecutableTest, EmptyPathElementEndsTheSearchList) {
    const std::string name = UniqueName("after-gap");
    const std::string in_c = AddProgram("c", name);
    path_.Set((dir_.Join("a") + "::" + dir_.Join("c")).c_str());
    EXPECT_EQ(FindExecutable(name), "");
    // The same directories without the gap: finding the program now shows that only the empty
    // element hid it before.
    path_.Set((dir_.Join("a") + ":" + dir_.Join("c")).c_str());
    EXPECT_EQ(FindExecutable(name), in_c);
}

TEST_F(FindExecutableTest, NotExecutableIsNotFound) {
    const std::string name = UniqueName("plain");
    mkdir(dir_.Join("d").c_str(), 0755);
    dir_.WriteFile("d/" + name, "data");
    path_.Set(dir_.Join("d").c_str());
    EXPECT_EQ(FindExecutable(name), "");
}

}  // namespace
