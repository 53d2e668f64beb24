/*
 * Checks that splitting appends to the caller's list, keeps empty pieces, as in "6.10..x.", and
 * prefers "->" to "-" even when "-" is listed first.
 */
#include "linux_install/driver/token_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TokenSplitTest, KeepsThePiecesBetweenTheLongestTokens) {
    std::vector<std::u16string> pieces = {u"kept"};
    SplitByToken(u"6.10..x.", u".", pieces);
    EXPECT_EQ(pieces, std::vector<std::u16string>({u"kept", u"6", u"10", u"", u"x", u""}));
    pieces.clear();
    SplitByTokens(u"a->b-c>d", {u"-", u"->", u">"}, pieces);
    EXPECT_EQ(pieces, std::vector<std::u16string>({u"a", u"b", u"c", u"d"}));
}

}  // namespace
