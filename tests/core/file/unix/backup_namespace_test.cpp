// Steps of a backup or restore that this machine's own file systems never refuse to root, made
// to fail in namespaces of a helper process.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::HelperPath;
using test_support::RunProgram;
using test_support::TempDir;

constexpr int kUnsupported = 77;

TEST(BackupNamespace, AFailedOwnerStepIsDecidedByTheCallback) {
    struct Case {
        const char* answer;
        const char* expected;
    };
    // 0x40014: the owner step is refused; answer 2, or no callback, accepts the item as it is.
    // The permissions are still applied, without the set-user-id bit of the owner not set.
    const Case cases[] = {
        {"0", "code=40014 exists=0 asked=1 mode=-\n"},
        {"2", "code=0 exists=1 asked=1 mode=750\n"},
        {"none", "code=0 exists=1 asked=0 mode=750\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TempDir tmp;
        const auto result =
            RunProgram(HelperPath("backup_namespace_helper"), {"owner", tmp.path(), c.answer});
        if (result.exit_code == kUnsupported) GTEST_SKIP() << "no user namespaces here";
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
    }
}

TEST(BackupNamespace, AFileSystemWithoutExtendedAttributes) {
    TempDir tmp;
    const auto result = RunProgram(HelperPath("backup_namespace_helper"), {"ramfs", tmp.path()});
    if (result.exit_code == kUnsupported) GTEST_SKIP() << "no private mounts here";
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // An unlabelled file system skips the SELinux label; any other refused attribute fails the
    // restore and removes the file. A backup there gives an empty attribute stream.
    EXPECT_EQ(result.out,
              "selinux code=0 exists=1\n"
              "user code=4000E exists=0\n"
              "backup code=0 attributes=0\n");
}

}  // namespace
