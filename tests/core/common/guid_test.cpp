/*
 * Checks how GUIDs are written as text and how random ones are made. Generated values are examined
 * through their text form, so the generation tests rely on the formatting being right.
 */
#include "core/common/guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/assert_capture.h"

namespace {

TEST(FormatGuidTest, WritesUpperCaseGroupsWithoutBraces) {
    const struct {
        Common::Guid guid;
        const char* text;
    } cases[] = {
        {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, "00000000-0000-0000-0000-000000000000"},
        {{0x12345678, 0x9ABC, 0x4DEF, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}},
         "12345678-9ABC-4DEF-1032-547698BADCFE"},
        {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
         "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        char text[Common::kGuidTextSize];
        // The filler makes a missing terminator or an unwritten position show up in the
        // comparison.
        std::memset(text, 'z', sizeof(text));
        Common::FormatGuid(c.guid, text);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(Common::GuidToString(c.guid), c.text);
    }
}

TEST(GenerateGuidTest, GivesDistinctVersionFourGuids) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        Common::Guid guid;
        ASSERT_TRUE(Common::GenerateGuid(guid));
        const std::string text = Common::GuidToString(guid);
        ASSERT_EQ(text.size(), 36u);
        // Index 14 is the first digit of the third group (8 + 1 + 4 + 1), which holds the version.
        EXPECT_EQ(text[14], '4') << text;
        // Index 19 opens the fourth group. Its top two bits are 10, which leaves 8, 9, A or B.
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(GenerateGuidTest, OtherKindsAreRefusedAndLeaveTheGuidAlone) {
    Common::Guid guid = {0x12345678, 0x9ABC, 0x4DEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The capture has to be in place before the refused call so that it collects the report.
    test_support::AssertCapture capture;
    EXPECT_FALSE(Common::GenerateGuid(guid, 1));
    EXPECT_EQ(capture.Reports(), std::vector<std::string>{
                                     test_support::AssertReport("false", "core/common/guid", 65)});
    EXPECT_EQ(Common::GuidToString(guid), "12345678-9ABC-4DEF-0102-030405060708");
}

}  // namespace
