/*
 * Drives the parser below AnalyzeTokens directly, one Next at a time. Units gather into a piece
 * until a token or the end of the text closes it, and the receiver then gets the piece and the
 * token. Begin and End are not called at this level.
 */
#include "enterprise/common/strings/token_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common/error.h"
#include "tests/enterprise/common/strings/token_recorder.h"
#include "tests/support/error_expect.h"

namespace {

using Recorder = test_support::TokenRecorder;

TEST(TokenParserTest, EachStepTakesATokenOrOneUnit) {
    Recorder recorder;
    Core::TokenParser parser(u"ab::c:", {u":", u"::"}, recorder);
    int steps = 0;
    while (parser.Next()) ++steps;
    EXPECT_EQ(steps, 5);  // a, b, ::, c, :
    // Calling again after the end stays false and, as the recorded calls below show, does not
    // report the last piece twice.
    EXPECT_FALSE(parser.Next());
    EXPECT_EQ(recorder.calls, (std::vector<std::u16string>{u"Xab", u"T::", u"Xc", u"T:", u"X"}));
}

// The constructor itself throws, before any Next. One empty token is enough for refusal, even next
// to a usable one.
TEST(TokenParserTest, RefusesBadTokenSets) {
    const struct {
        Core::TokenSet tokens;
        test_support::ExpectedError error;
    } cases[] = {
        {{},
         {0xE60002, 2056, "enterprise/common/strings/token_parser", "EnsureThereIsAnyToken", 35}},
        {{u""},
         {0xE60001, 2055, "enterprise/common/strings/token_parser", "EnsureThereIsNoEmptyToken",
          29}},
        {{u"", u"x"},
         {0xE60001, 2055, "enterprise/common/strings/token_parser", "EnsureThereIsNoEmptyToken",
          29}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        try {
            Core::TokenParser parser(u"text", c.tokens, recorder);
            ADD_FAILURE() << "no error";
        } catch (const Common::Error& error) {
            EXPECT_TRUE(test_support::ErrorIs(error, c.error));
            // The message number picks the text: 2056 for the empty list, otherwise the one for
            // empty tokens.
            EXPECT_EQ(error.GetText(), c.error.message == 2056
                                           ? u"An empty list of tokens was provided to the "
                                             u"parser as an argument."
                                           : u"Empty tokens are not allowed.");
        }
        EXPECT_TRUE(recorder.calls.empty());
    }
}

}  // namespace
