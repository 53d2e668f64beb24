#include "core/common/dynamic_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace Common {
namespace {

std::string Contents(const DynamicBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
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
    buffer.Append(nullptr, 4);
    buffer.Append("z", 1);
    EXPECT_EQ(Contents(buffer), std::string("ab\0\0\0\0z", 7));
    buffer.WriteAt(2, "WXYZ", 4);
    EXPECT_EQ(Contents(buffer), "abWXYZz");
    buffer.Append(nullptr, 0);
    EXPECT_EQ(buffer.Size(), 7u);
}

TEST(DynamicBufferTest, ReleaseHandsOverTheBytes) {
    DynamicBuffer buffer;
    buffer.Append("data", 4);
    const std::unique_ptr<unsigned char[]> bytes = buffer.Release();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), 4), "data");
    EXPECT_EQ(buffer.Size(), 0u);
    buffer.Append("x", 1);
    EXPECT_EQ(Contents(buffer), "x");
}

}  // namespace
}  // namespace Common
