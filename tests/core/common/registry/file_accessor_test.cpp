// Reading a registry file under the shared lock on its first byte.
#include "core/common/registry/file_accessor.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/include/file/file.h"
#include "tests/support/lock_probe.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"

namespace {

using Common::Registry::MakeFileAccessor;

TEST(FileAccessorTest, OpenForReadHoldsASharedLockOnTheFirstByte) {
    test_support::TempDir dir;
    const std::string path = dir.WriteFile("Global.config", "<registry name=\"Global\" />");
    auto accessor = MakeFileAccessor(test_support::OpenRealDir(dir.path()), u"Global.config");
    std::unique_ptr<ri_file> file;
    ASSERT_FALSE(accessor->OpenForRead(file).Failed());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_WRLCK, 0, 1), EAGAIN);
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_RDLCK, 0, 1), 0);
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_WRLCK, 1, 0), 0);
    EXPECT_EQ(test_support::ReadToEnd(*file), "<registry name=\"Global\" />");
    file.reset();
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_WRLCK, 0, 1), 0);
}

TEST(FileAccessorTest, OpenForReadWaitsForASaver) {
    test_support::TempDir dir;
    const std::string path = dir.WriteFile("Global.config", "data");
    auto accessor = MakeFileAccessor(test_support::OpenRealDir(dir.path()), u"Global.config");
    const auto start = std::chrono::steady_clock::now();
    const pid_t saver = test_support::HoldRecordLockInChild(path, 0, 1, 300);
    ASSERT_GT(saver, 0);
    std::unique_ptr<ri_file> file;
    ASSERT_FALSE(accessor->OpenForRead(file).Failed());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_TRUE(test_support::ReapChild(saver));
    EXPECT_EQ(test_support::ReadToEnd(*file), "data");
}

TEST(FileAccessorTest, FailuresToOpenAreReturned) {
    test_support::TempDir dir;
    auto missing = MakeFileAccessor(test_support::OpenRealDir(dir.path()), u"Missing.config");
    std::unique_ptr<ri_file> file;
    EXPECT_EQ(missing->OpenForRead(file).GetCode(), kFileErrorNotFound);
    EXPECT_EQ(file, nullptr);
    // The directory object is left without an error: the next open works.
    dir.WriteFile("Missing.config", "now");
    EXPECT_FALSE(missing->OpenForRead(file).Failed());
    EXPECT_NE(file, nullptr);

    const std::string not_dir = dir.WriteFile("plain", "");
    auto below_file = MakeFileAccessor(test_support::OpenRealDir(not_dir), u"Global.config");
    std::unique_ptr<ri_file> none;
    const Common::Error error = below_file->OpenForRead(none);
    EXPECT_TRUE(error.Failed());
    EXPECT_NE(error.GetCode(), kFileErrorNotFound);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
