/*
 * Splits texts with AnalyzeTokens and checks both the resulting pieces and the calls made to the
 * receiver. Split collects pieces through an ExpressionWriter, while the recorder keeps the raw
 * order of calls. An escape string, if not empty, makes a token that follows it part of the piece.
 */
#include "enterprise/common/strings/token_analyzer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "enterprise/common/strings/expression_writer.h"
#include "tests/enterprise/common/strings/token_recorder.h"
#include "tests/support/error_expect.h"

namespace {

using Core::TokenSet;

std::vector<std::u16string> Split(const std::u16string& text, const TokenSet& tokens,
                                  const std::u16string& escape = u"") {
    std::vector<std::u16string> pieces;
    // The writer sends the pieces through the iterator to the end of the vector, so they stand in
    // text order.
    Core::ExpressionWriter<std::back_insert_iterator<std::vector<std::u16string>>> writer(
        std::back_inserter(pieces));
    Core::AnalyzeTokens(text, tokens, escape, writer);
    return pieces;
}

using Recorder = test_support::TokenRecorder;

struct SplitCase {
    std::u16string text;
    TokenSet tokens;
    std::vector<std::u16string> pieces;
};

// At each position the longest matching token wins: in "c===d" that is "==" and then "=", with an
// empty piece between them. Pieces around a token are kept even if empty, so "." gives two, while
// an empty text with tokens gives none.
TEST(AnalyzeTokensTest, SplitsAtTheLongestTokens) {
    const SplitCase cases[] = {
        {u"1.2.3", {u"."}, {u"1", u"2", u"3"}},
        {u"1..2", {u"."}, {u"1", u"", u"2"}},
        {u".1.", {u"."}, {u"", u"1", u""}},
        {u".", {u"."}, {u"", u""}},
        {u"", {u"."}, {}},
        {u"no token here", {u"."}, {u"no token here"}},
        {u"a==b", {u"=", u"=="}, {u"a", u"b"}},
        {u"a=b==c===d", {u"=", u"=="}, {u"a", u"b", u"c", u"", u"d"}},
        {u"axyb", {u"x", u"xy"}, {u"a", u"b"}},
        {u"axb", {u"x", u"xy"}, {u"a", u"b"}},
        {u"a, b;c", {u",", u";", u" "}, {u"a", u"", u"b", u"c"}},
        {u"ab", {u"abc"}, {u"ab"}},  // a token longer than the rest of the text
        {u"a\U0001F600b\U0001F600", {u"\U0001F600"}, {u"a", u"b", u""}},
        {u"x\xFFFFy\x0100z", {u"\xFFFF", u"\x0100"}, {u"x", u"y", u"z"}},
        // No tokens: the whole text, also an empty one, is one piece.
        {u"1.2", {}, {u"1.2"}},
        {u"", {}, {u""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.text, c.tokens), c.pieces) << testing::PrintToString(c.text);
    }
}

// Escapes stay in the pieces; the splitter does not remove them. They pair up from the left: in
// two escapes and a comma the second is itself escaped, so the comma splits. With three, the last
// one protects the comma.
TEST(AnalyzeTokensTest, KeepsTokensThatFollowTheEscape) {
    const SplitCase cases[] = {
        {u"a\\,b", {u","}, {u"a\\,b"}},
        {u"a\\x,b", {u","}, {u"a\\x", u"b"}},
        {u"a\\\\,b", {u","}, {u"a\\\\", u"b"}},  // an escaped escape
        {u"a\\\\\\,b", {u","}, {u"a\\\\\\,b"}},
        {u"a,b\\", {u","}, {u"a", u"b\\"}},
        {u",a,", {u","}, {u"", u"a", u""}},
        {u"a,,b", {u","}, {u"a", u"", u"b"}},
        {u"\\,", {u","}, {u"\\,"}},
        {u"plain", {u","}, {u"plain"}},
        {u"", {u","}, {}},
        {u"a\\;b;c", {u",", u";"}, {u"a\\;b", u"c"}},
        // The escape alone is a token: there is nothing else to split at.
        {u"a\\,b", {}, {u"a\\,b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.text, c.tokens, u"\\"), c.pieces) << testing::PrintToString(c.text);
    }
}

// A piece is reported before the token that ends it. The text ends in a token here, so an empty
// last piece still follows.
TEST(AnalyzeTokensTest, ReceiverSeesTokensAndPiecesInTextOrder) {
    Recorder raw;
    Core::AnalyzeTokens(u"a,b;", {u",", u";"}, u"", raw);
    EXPECT_EQ(raw.calls,
              (std::vector<std::u16string>{u"B", u"Xa", u"T,", u"Xb", u"T;", u"X", u"E"}));

    Recorder escaped;
    Core::AnalyzeTokens(u"a^,b,c", {u","}, u"^", escaped);
    EXPECT_EQ(escaped.calls, (std::vector<std::u16string>{u"B", u"Xa^,b", u"T,", u"Xc", u"E"}));
}

TEST(AnalyzeTokensTest, EmptyTokenIsRefusedBeforeAnyPiece) {
    // The check must hold for both ways of calling, without and with an escape.
    for (const std::u16string& escape : {std::u16string(), std::u16string(u"\\")}) {
        Recorder recorder;
        try {
            Core::AnalyzeTokens(u"a,b", {u",", u""}, escape, recorder);
            ADD_FAILURE() << "no error";
        } catch (const Common::Error& error) {
            EXPECT_TRUE(test_support::ErrorIs(
                error, {0xE60001, 2055, "enterprise/common/strings/token_parser",
                        "EnsureThereIsNoEmptyToken", 29}));
        }
        // Begin has already been called when the error is thrown, and End does not follow. A
        // receiver can't rely on End for its cleanup.
        EXPECT_EQ(recorder.calls, std::vector<std::u16string>{u"B"});
    }
}

}  // namespace
