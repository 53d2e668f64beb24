/*
 * Checks that n separators give n + 1 pieces, so that empty text still yields one empty piece, and
 * that the pieces go into a vector the caller supplies.
 */
#include "core/common/split_string.h"

#include <gtest/gtest.h>

namespace Common {
namespace {

TEST(SplitStringTest, EveryPieceBetweenSeparatorsEmptyOnesIncluded) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"single", {"single"}},
        {"", {""}},
        {",", {"", ""}},
        {"en,en_GB,bg", {"en", "en_GB", "bg"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        SplitString(c.text, ',', pieces);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
    // SplitString appends, so elements already present must stay in front.
    std::vector<std::string> appended = {"kept"};
    SplitString("x/y", '/', appended);
    EXPECT_EQ(appended, (std::vector<std::string>{"kept", "x", "y"}));
}

}  // namespace
}  // namespace Common
