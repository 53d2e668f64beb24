/*
 * Checks version handling from text to verdict: a version text becomes numbers, a condition name
 * becomes a code, and a code is applied to two version texts. Each test walks a table and names
 * the failing row. The codes 1 to 5 link the last two steps.
 */
#include "linux_install/engine/versions.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(VersionsTest, ParsesDottedPiecesAsLeadingNumbers) {
    // Dots alone separate pieces: "3.10.0-1160.el7.x86_64" gives 3, 10, "0-1160", "el7" and
    // "x86_64". The third counts as 0, as do the last two, which start with no digit.
    const struct {
        const char* text;
        std::vector<int32_t> numbers;
    } kCases[] = {
        {"2.6.32-754.el6.x86_64", {2, 6, 32, 0, 0}},
        {"3.10.0-1160.el7.x86_64", {3, 10, 0, 0, 0}},
        {"2.17", {2, 17}},
        {"", {}},
        {".", {}},
        {".2..6.", {2, 6}},  // empty pieces are skipped
        {"-1.+3. 4", {-1, 3, 4}},
        {"x.7a", {0, 7}},
        {"99999999999.-99999999999", {INT_MAX, INT_MIN}},  // saturates at 32 bits
    };
    for (const auto& c : kCases) EXPECT_EQ(ParseVersion(c.text), c.numbers) << c.text;
}

TEST(VersionsTest, ConditionTextsMapToTheirCodesExactly) {
    const struct {
        const char* text;
        int32_t code;
    } kCases[] = {{"l", 1},  {"le", 2}, {"eq", 3}, {"be", 4}, {"b", 5},
                  {"lt", 0}, {"EQ", 0}, {"", 0},   {"eq ", 0}};
    for (const auto& c : kCases) EXPECT_EQ(ConditionCode(c.text), c.code) << c.text;
}

TEST(VersionsTest, ComparesByTheTableOfConditions) {
    const struct {
        const char* left;
        const char* right;
        // In the first row 2.6 becomes 2, 6, -1 against 2, 6, 0, so the shorter text is less, not
        // equal.
        bool l, le, eq, be, b;
    } kCases[] = {
        // left       right     l      le     eq     be     b
        {"2.6", "2.6.0", true, true, false, false, false},  // padded with -1
        {"2.6.0", "2.6.0", false, true, true, true, false},
        {"3.10.0-1160.el7.x86_64", "2.6", false, false, false, true, true},
        {"2.4.21", "2.6", true, true, false, false, false},
        {"", "2.3.2", true, true, false, false, false},  // unknown version: all -1
        {"", "", false, true, true, true, false},
        {"2.17", "2.3.2", false, false, false, true, true},
        {"10", "9.99", false, false, false, true, true},
    };
    for (const auto& c : kCases) {
        // The order must follow the codes, since code - 1 is the index.
        const bool expected[] = {c.l, c.le, c.eq, c.be, c.b};
        for (int32_t code = 1; code <= 5; ++code)
            EXPECT_EQ(CompareVersions(code, c.left, c.right), expected[code - 1])
                << c.left << " vs " << c.right << " code " << code;
    }
}

TEST(VersionsTest, CodesOutsideTheTableNeverHold) {
    // 0 is what ConditionCode gives for an unknown text, so such a condition is false even for
    // equal versions.
    for (const int32_t code : {0, 6, -1}) {
        EXPECT_FALSE(CompareVersions(code, "1.2", "1.2")) << code;
        EXPECT_FALSE(CompareVersions(code, "1.2", "1.3")) << code;
    }
}

}  // namespace
