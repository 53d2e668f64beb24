/*
 * Checks a byte buffer that grows by appends, can be patched in place and gives its memory away.
 * Contents empties the buffer it reads, so a test calls it when it is done with the bytes
 * collected so far.
 */
#include "core/common/dynamic_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/assert_capture.h"

namespace Common {
namespace {

// Takes the bytes out of the buffer.
std::string Contents(DynamicBuffer& buffer) {
    // The size has to be read first, because Release sets it back to 0.
    const size_t size = buffer.Size();
    const std::unique_ptr<unsigned char[]> bytes = buffer.Release();
    return std::string(reinterpret_cast<const char*>(bytes.get()), size);
}

TEST(DynamicBufferTest, AppendsGrowAndKeepEarlierBytes) {
    DynamicBuffer buffer;
    EXPECT_EQ(buffer.Size(), 0u);
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        const std::string piece = std::to_string(i) + ",";
        EXPECT_TRUE(buffer.Append(piece.data(), piece.size()));
        expected += piece;
    }
    EXPECT_EQ(Contents(buffer), expected);
}

TEST(DynamicBufferTest, NullAppendsZeroBytesThatWriteAtFillsIn) {
    DynamicBuffer buffer;
    buffer.Append("ab", 2);
    // A null source reserves zeroed room, here bytes 2 to 5, which WriteAt fills in later.
    buffer.Append(nullptr, 4);
    buffer.Append("z", 1);
    EXPECT_EQ(buffer.Size(), 7u);
    buffer.Append(nullptr, 0);
    EXPECT_EQ(buffer.Size(), 7u);
    DynamicBuffer zeros;
    zeros.Append(nullptr, 3);
    EXPECT_EQ(Contents(zeros), std::string(3, '\0'));
    buffer.WriteAt(2, "WXYZ", 4);
    EXPECT_EQ(Contents(buffer), "abWXYZz");
}

TEST(DynamicBufferTest, WriteAtBeyondTheAppendedBytesIsReportedAndIgnored) {
    DynamicBuffer buffer;
    buffer.Append("abc", 3);
    const test_support::AssertCapture capture;
    // Bytes 2 and 3 are meant but the buffer ends after byte 2: the write is dropped whole, so
    // even its first byte does not land.
    buffer.WriteAt(2, "XY", 2);
    buffer.WriteAt(4, "X", 1);
    EXPECT_EQ(capture.Reports().size(), 2u);
    EXPECT_EQ(Contents(buffer), "abc");
}

TEST(DynamicBufferTest, ReleaseHandsOverTheBytes) {
    DynamicBuffer buffer;
    buffer.Append("data", 4);
    EXPECT_EQ(Contents(buffer), "data");
    EXPECT_EQ(buffer.Size(), 0u);
    // A released buffer holds nothing more, yet it takes appends again.
    EXPECT_EQ(buffer.Release(), nullptr);
    buffer.Append("x", 1);
    EXPECT_EQ(Contents(buffer), "x");
}

}  // namespace
}  // namespace Common
