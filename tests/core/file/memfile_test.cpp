/*
 * Tests a file kept in memory: reading, writing, positioning, resizing and its size limit. Most
 * tests write through the free function Write, which reports success as a bool, and use the member
 * Write where the number of bytes matters. Errors stay in the file's error member and block
 * reading, writing and resizing until TakeError removes them, whereas positioning goes on working.
 */
#include "core/file/memfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/support/error_expect.h"

namespace {

using test_support::ErrorIs;

std::unique_ptr<Common::MemoryFile> NewFile() {
    return std::unique_ptr<Common::MemoryFile>(CreateMemoryFile());
}

// An empty file has null data, from which no std::string may be built, so that case gives an empty
// string.
std::string Contents(Common::MemoryFile& file) {
    const unsigned char* data = file.GetData();
    return data ? std::string(reinterpret_cast<const char*>(data), file.Size()) : std::string();
}

TEST(MemoryFileTest, ANewFileIsEmpty) {
    auto file = NewFile();
    EXPECT_EQ(file->Size(), 0u);
    EXPECT_EQ(file->GetData(), nullptr);
    char buffer[4];
    // Starts at 7, so a Read that left the count untouched would be noticed.
    uint64_t read = 7;
    file->Read(buffer, 4, read);
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(file->error.Failed());
}

TEST(MemoryFileTest, DataIsZeroTerminatedAndReadsBack) {
    auto file = NewFile();
    ASSERT_TRUE(Write(*file, "abc", 3));
    EXPECT_EQ(file->Size(), 3u);
    ASSERT_NE(file->GetData(), nullptr);
    // Compares four bytes: the fourth is the zero behind the data, which Size does not count.
    EXPECT_EQ(std::memcmp(file->GetData(), "abc", 4), 0);

    file->Rewind();
    char buffer[8] = {};
    uint64_t read = 0;
    file->Read(buffer, 8, read);
    EXPECT_EQ(read, 3u);
    EXPECT_STREQ(buffer, "abc");
    // At the end: nothing, and no error.
    file->Read(buffer, 8, read);
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(file->error.Failed());
}

TEST(MemoryFileTest, WritesOverwriteExtendAndFillGapsWithZeros) {
    auto file = NewFile();
    // The position may lie past the end. The write then fills bytes 0 to 9 with zeros, giving 10 +
    // 3 = 13 bytes.
    EXPECT_EQ(file->Seek(10), 10u);
    ASSERT_TRUE(Write(*file, "xyz", 3));
    EXPECT_EQ(file->Size(), 13u);
    EXPECT_EQ(Contents(*file), std::string(10, '\0') + "xyz");
    EXPECT_EQ(file->Skip(0), 13u);

    // Position 11 is the y: A and B replace y and z, C and D extend the file to 15 bytes. Hence
    // SeekEnd(-2) gives 13, and Skip(-3) from there gives 10.
    file->Seek(11);
    ASSERT_TRUE(Write(*file, "ABCD", 4));
    EXPECT_EQ(Contents(*file), std::string(10, '\0') + "xABCD");
    EXPECT_EQ(file->SeekEnd(-2), 13u);
    EXPECT_EQ(file->Skip(-3), 10u);
}

TEST(MemoryFileTest, PositionsBeforeTheStartReadAndWriteNothing) {
    auto file = NewFile();
    ASSERT_TRUE(Write(*file, "data", 4));
    // The position -1 comes back as the largest unsigned value. Transfers from there move 0 bytes
    // and set no error.
    EXPECT_EQ(file->Seek(-1), static_cast<uint64_t>(-1));
    char buffer[4];
    uint64_t n = 9;
    file->Read(buffer, 4, n);
    EXPECT_EQ(n, 0u);
    file->Write("zz", 2, n);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(file->error.Failed());
    EXPECT_EQ(Contents(*file), "data");
}

TEST(MemoryFileTest, TruncateResizesWithoutMovingThePosition) {
    auto file = NewFile();
    ASSERT_TRUE(Write(*file, "hello", 5));
    file->Seek(2);
    file->Truncate(8);
    // The length is passed because the literal contains zeros, at which the string would otherwise
    // end.
    EXPECT_EQ(Contents(*file), std::string("hello\0\0\0", 8));
    EXPECT_EQ(file->Skip(0), 2u);
    file->Truncate(3);
    EXPECT_EQ(Contents(*file), "hel");
    file->Truncate(0);
    EXPECT_EQ(file->GetData(), nullptr);
    EXPECT_FALSE(file->error.Failed());
}

TEST(MemoryFileTest, TruncatePastTheLimitFails) {
    auto file = NewFile();
    file->Truncate(Common::kMemoryFileLimit + 1);
    EXPECT_TRUE(
        ErrorIs(file->error, {kFileErrorWrite, 2302, "core/file/memfile", "Truncate", 110}));
    EXPECT_EQ(file->Size(), 0u);
}

// Takes 1 GiB: the limit can only be shown at the limit.
TEST(MemoryFileTest, WritesStopAtTheLimitWithoutAnError) {
    auto file = NewFile();
    // Starts two bytes below the limit, so only 2 of the 5 bytes fit. The member Write shows this
    // by its count alone.
    file->Seek(static_cast<int64_t>(Common::kMemoryFileLimit - 2));
    uint64_t n = 0;
    file->Write("12345", 5, n);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(file->Size(), Common::kMemoryFileLimit);
    file->Write("6", 1, n);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(file->error.Failed());
    // The free function turns the short count into a disk-full error.
    EXPECT_FALSE(Write(*file, "6", 1));
    EXPECT_EQ(file->error.GetCode(), kFileErrorDiskFull);

    (void)file->TakeError();
    // The error had to be taken first, as Truncate does nothing while one is set. A size of
    // exactly the limit is allowed.
    file->Truncate(Common::kMemoryFileLimit);
    EXPECT_FALSE(file->error.Failed());
}

TEST(MemoryFileTest, AfterAnErrorOnlyPositioningAndDataStillWork) {
    auto file = NewFile();
    ASSERT_TRUE(Write(*file, "abc", 3));
    // Locking is not supported here, which makes it an easy way to put the file into the error
    // state.
    file->LockShared(0, 0, false);
    EXPECT_TRUE(ErrorIs(
        file->error, {kFileErrorNotSupported, 2275, "core/include/file/file", "LockShared", 94}));
    uint64_t n = 1;
    file->Seek(0);
    file->Write("zzz", 3, n);
    EXPECT_EQ(n, 0u);
    file->Truncate(1);
    EXPECT_EQ(Contents(*file), "abc");
    EXPECT_EQ(file->SeekEnd(0), 3u);
}

}  // namespace
