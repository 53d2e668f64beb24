/*
 * Checks the little-endian loads, stores and appends against one shared byte record, so that
 * reading and writing have to agree on the same layout.
 */
#include "core/common/byte_order.h"

#include <gtest/gtest.h>

#include <string>

namespace Common {
namespace {

// The fields of one record at odd offsets, so that no load or store is aligned.
const unsigned char kBytes[] = {0xEE, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xF0,
                                0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12};

TEST(ByteOrderTest, LoadsReadTheLowByteFirst) {
    EXPECT_EQ(LoadLe16(kBytes + 1), 0x1234u);
    EXPECT_EQ(LoadLe32(kBytes + 3), 0x12345678u);
    EXPECT_EQ(LoadLe64(kBytes + 7), 0x123456789ABCDEF0u);
    // The largest value of each width has to come back whole.
    const unsigned char high[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(LoadLe16(high), 0xFFFFu);
    EXPECT_EQ(LoadLe32(high), 0xFFFFFFFFu);
    EXPECT_EQ(LoadLe64(high), 0xFFFFFFFFFFFFFFFFu);
}

TEST(ByteOrderTest, StoresAndAppendsWriteWhatTheLoadsRead) {
    // The bytes after the first start as zero, and the whole array is compared, so a store that
    // touched its neighbours would show.
    unsigned char bytes[sizeof kBytes] = {0xEE};
    StoreLe16(bytes + 1, 0x1234);
    StoreLe32(bytes + 3, 0x12345678);
    StoreLe64(bytes + 7, 0x123456789ABCDEF0);
    EXPECT_EQ(std::string(bytes, bytes + sizeof bytes),
              std::string(kBytes, kBytes + sizeof kBytes));

    // The appends start behind a byte that is already there and has to stay.
    std::string appended = "\xEE";
    AppendLe16(appended, 0x1234);
    AppendLe32(appended, 0x12345678);
    AppendLe64(appended, 0x123456789ABCDEF0);
    EXPECT_EQ(appended, std::string(kBytes, kBytes + sizeof kBytes));
}

}  // namespace
}  // namespace Common
