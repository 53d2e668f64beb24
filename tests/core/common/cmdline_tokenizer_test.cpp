/*
 * Checks how a command line is split under the shell rules and under the runtime rules, with
 * tables of texts and the tokens they must give. Tokenize walks the enumerator to its end for one
 * text and mode. Malformed texts are tried apart, since they fail when the enumerator is made.
 */
#include "core/common/cmdline_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/error_expect.h"

namespace {

using Tokens = std::vector<std::u16string>;

Tokens Tokenize(const std::u16string& text, int32_t mode) {
    Tokens tokens;
    for (auto e = Common::TokenizeCommandLine(text.c_str(), mode); e->HasMore(); e->Next())
        tokens.push_back(e->GetToken());
    return tokens;
}

// Narrows each unit to a char for the failure messages, which works because the tables hold ASCII
// text.
std::string Show(const std::u16string& text) { return std::string(text.begin(), text.end()); }

struct Case {
    std::u16string text;
    Tokens tokens;
};

// Quotes join what they touch, so x"y z"w is one token. An empty pair still makes an empty token,
// while blanks alone make none.
const Case kBothModes[] = {
    {u"", {}},
    {u" \t  \t", {}},
    {u"a", {u"a"}},
    {u"  a   b\tc  ", {u"a", u"b", u"c"}},
    {u"\"\"", {u""}},
    {u"a \"\" b", {u"a", u"", u"b"}},
    {u"x\"y z\"w", {u"xy zw"}},
    {u"\"a\"\"b\"", {u"a\"b"}},  // a quote right after a closing quote is kept
    {u"\"a\tb\"", {u"a\tb"}},
};

// Outside quotes a backslash keeps the next character as it is, even a blank. Inside double quotes
// it does so before a quote or another backslash, but before an x it stays in the token.
const Case kShellMode[] = {
    {u"a \"b c\" 'd e'  f\\ g \"\"", {u"a", u"b c", u"d e", u"f g", u""}},
    {u"\\\"", {u"\""}},
    {u"\\'x", {u"'x"}},
    {u"a\\\\b", {u"a\\b"}},
    {u"\"\\\\\"", {u"\\"}},
    {u"\"\\x\"", {u"\\x"}},
    {u"\"a\\\"b\"", {u"a\"b"}},
    {u"\"it's\"", {u"it's"}},
    {u"'say \"hi\"'", {u"say \"hi\""}},
    {u"'a\\'", {u"a\\"}},  // no escape inside single quotes
    {u"\"a\"'b'", {u"a'b"}},
    {u"\\ \\\t", {u" \t"}},
};

// Backslashes in front of a double quote count in pairs, each giving one, and an odd one left over
// makes the quote literal. Four and a quote give two and open the quotes; three and a quote give
// one and a literal quote.
const Case kRuntimeMode[] = {
    {u"'a b'", {u"'a", u"b'"}},    // the apostrophe does not group
    {u"\\\\\"a b\"", {u"\\a b"}},  // \\" gives a backslash and opens a quote
    {u"\\\\\\\"a", {u"\\\"a"}},    // \\\" gives a backslash and a literal quote
    {u"\\\"", {u"\""}},
    {u"a\\b\\\\c", {u"a\\b\\\\c"}},  // backslashes before anything but a quote are plain
    {u"\\\\\\\\\"x\"", {u"\\\\x"}},
    {u"\"a\\\"b\"", {u"a\"b"}},
    {u"\"a\\\\\" b", {u"a\\", u"b"}},
    {u"c:\\dir\\ x", {u"c:\\dir\\", u"x"}},
};

TEST(CmdlineTokenizerTest, SplitsInBothModes) {
    for (const auto& c : kBothModes) {
        EXPECT_EQ(Tokenize(c.text, Common::kCommandLineShell), c.tokens) << Show(c.text);
        EXPECT_EQ(Tokenize(c.text, Common::kCommandLineMsvc), c.tokens) << Show(c.text);
    }
}

TEST(CmdlineTokenizerTest, ShellRules) {
    for (const auto& c : kShellMode)
        EXPECT_EQ(Tokenize(c.text, Common::kCommandLineShell), c.tokens) << Show(c.text);
}

TEST(CmdlineTokenizerTest, RuntimeRulesAlsoForUnknownModes) {
    for (const auto& c : kRuntimeMode) {
        EXPECT_EQ(Tokenize(c.text, Common::kCommandLineMsvc), c.tokens) << Show(c.text);
        EXPECT_EQ(Tokenize(c.text, 7), c.tokens) << Show(c.text);
    }
}

TEST(CmdlineTokenizerTest, MalformedCommandLinesThrowError10) {
    // In "a"" the last quote is the kept one and in "a\" it is escaped, so both stay open. A final
    // backslash outside quotes has nothing to escape and fails in Get instead.
    const struct {
        std::u16string text;
        int32_t mode;
        const char* function;
        int32_t line;
    } kCases[] = {
        {u"a \"b", 1, "ReadUntilQuote", 377},
        {u"'b c", 1, "ReadUntilQuote", 377},
        {u"x 'it\"s", 1, "ReadUntilQuote", 377},
        {u"\"a\"\"", 1, "ReadUntilQuote", 377},
        {u"\"a\\\"", 1, "ReadUntilQuote", 377},
        {u"\"a\\", 1, "ReadUntilQuote", 377},
        {u"a\\", 1, "Get", 96},
        {u"a \"b", 0, "ReadUntilQuote", 377},
        {u"\\\\\"a", 0, "ReadUntilQuote", 377},
    };
    for (const auto& c : kCases) {
        try {
            // No token is asked for: an error in the second token shows before the first can be
            // read.
            Common::TokenizeCommandLine(c.text.c_str(), c.mode);
            ADD_FAILURE() << Show(c.text) << ": no error";
        } catch (const Common::Error& e) {
            EXPECT_TRUE(test_support::ErrorIs(
                e, {10, 377, "core/common/cmdline_tokenizer", c.function, c.line}))
                << Show(c.text);
            EXPECT_EQ(e.GetText(), u"Failed to parse command line.");
        }
    }
}

}  // namespace
