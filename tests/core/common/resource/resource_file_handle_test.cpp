/*
 * Drives the handle functions with null pointers and then with one archive member that is read,
 * made to fail and read on. A failure stays in the handle's error and blocks further calls until
 * ResourceFileTakeError moves it out as a byte array, which DeserializeError turns back into an
 * error.
 */
#include "core/common/resource/resource_file_handle.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/common/error_serialization.h"
#include "core/common/error_text.h"
#include "tests/support/memory_zip.h"
#include "tests/support/zip_writer.h"

namespace Common {
namespace {

TEST(ResourceFileHandleTest, NullHandlesReportFailure) {
    // The outputs start at 5 so that the checks below show a refused call leaving size and count
    // as they were.
    uint64_t size = 5;
    uint32_t count = 5;
    uint32_t length = 5;
    char buffer[4];
    EXPECT_FALSE(ResourceFileGetSize(nullptr, size));
    EXPECT_FALSE(ResourceFileRewind(nullptr));
    EXPECT_FALSE(ResourceFileRead(nullptr, buffer, sizeof buffer, count));
    EXPECT_EQ(ResourceFileTakeError(nullptr, length), nullptr);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(count, 5u);
    ResourceFileClose(nullptr);
    ResourceDirClose(nullptr);
}

TEST(ResourceFileHandleTest, FailuresAreHandedOverSerialized) {
    const std::unique_ptr<si_dir> dir =
        test_support::OpenZipBytes(test_support::BuildZip({{"m", "member data"}}));
    si_file* file = dir->OpenI(u"m", false);
    ASSERT_NE(file, nullptr);
    uint64_t size = 0;
    EXPECT_TRUE(ResourceFileGetSize(file, size));
    EXPECT_EQ(size, 11u);
    char buffer[32];
    uint32_t count = 0;
    EXPECT_TRUE(ResourceFileRead(file, buffer, 4, count));
    EXPECT_EQ(count, 4u);

    // An empty error is handed over too, as the version byte alone.
    uint32_t length = 0;
    std::unique_ptr<unsigned char[]> bytes = ResourceFileTakeError(file, length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(length, 1u);

    EXPECT_FALSE(ResourceFileRewind(file));  // members cannot rewind
    const std::u16string text = GetErrorText(file->error);
    EXPECT_FALSE(ResourceFileRead(file, buffer, 4, count));  // refused at once
    EXPECT_FALSE(ResourceFileGetSize(file, size));
    bytes = ResourceFileTakeError(file, length);
    EXPECT_EQ(GetErrorText(DeserializeError(bytes.get(), length)), text);
    EXPECT_FALSE(file->error.Failed());  // moved out of the file
    // With the error gone the member reads on from where it stood: 4 of the 11 bytes are consumed,
    // so a request for 32 yields the last 7.
    EXPECT_TRUE(ResourceFileRead(file, buffer, sizeof buffer, count));
    EXPECT_EQ(count, 7u);
    ResourceFileClose(file);
}

}  // namespace
}  // namespace Common
