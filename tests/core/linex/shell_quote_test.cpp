/*
 * Checks ShellQuote and ShellQuoteIfNeeded in two ways. Fixed pairs pin the exact quoted form, and
 * round trips pass quoted texts through a real shell and compare what printf received. In the
 * round trips, the shell first changes into a temporary directory, where a file named PWNED would
 * betray any text that ran as a command.
 */
#include "core/linex/shell_quote.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/linex/create_process.h"
#include "tests/support/temp_dir.h"

namespace {

using LinuxEx::ShellQuote;
using LinuxEx::ShellQuoteIfNeeded;

// Covers empty text, quotes, expansions, command separators, redirections, newlines and bytes that
// are not UTF-8. None holds a zero byte, since commands are passed on as C strings.
const std::string kHostile[] = {
    "",
    "plain",
    "two words",
    "  leading and trailing  ",
    "it's",
    "''",
    "'\\''",
    "\"double\" quotes",
    "$(touch PWNED)",
    "`touch PWNED`",
    "${HOME} $HOME $0 $$",
    "a; touch PWNED",
    "a && touch PWNED || touch PWNED",
    "a | touch PWNED",
    "line one\nline two\n",
    "tab\there",
    "back\\slash\\",
    "*?[a-z] ~ ~root {a,b}",
    "> PWNED < /etc/passwd",
    "-n",
    "!! !$ #comment",
    "\x01\x7f\xff\xfe non-UTF-8",
};

TEST(ShellQuoteTest, WritesSingleQuotesAndEscapesEmbeddedOnes) {
    EXPECT_EQ(ShellQuote(""), "''");
    EXPECT_EQ(ShellQuote("a b"), "'a b'");
    // A single quote cannot be escaped inside single quotes, so the text is split: 'it' ends, \'
    // adds the quote, 's' starts anew.
    EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
}

// Each text reaches the program as exactly one argument, unchanged, and nothing in it runs.
TEST(ShellQuoteTest, BashReadsEveryTextBackAsOneWord) {
    test_support::TempDir dir;
    for (const std::string& text : kHostile) {
        // printf repeats its format for each argument, so a split "two words" would show as
        // [two][words]. Passing the text twice also shows that the first quoting ends where it
        // should.
        const std::string command = "cd " + ShellQuote(dir.path()) + " && printf '[%s]' " +
                                    ShellQuote(text) + " " + ShellQuote(text);
        std::string output;
        ASSERT_EQ(LinuxEx::RunProcessAndReadOutput(output, command.c_str()), 0) << command;
        // The output is compared whole, so trailing newlines in a text must survive as well.
        EXPECT_EQ(output, "[" + text + "][" + text + "]") << command;
    }
    EXPECT_NE(access(dir.Join("PWNED").c_str(), F_OK), 0);
}

TEST(ShellQuoteTest, LeavesPlainWordsAsTheyAreAndQuotesEveryOtherText) {
    struct Case {
        const char* text;
        const char* quoted;
    };
    // Empty text needs quotes, or the argument would vanish. Text made only of the letters, digits
    // and punctuation in the third row stays bare; a single character outside that set, such as ~
    // or a non-ASCII byte, puts the whole text in quotes.
    const Case kCases[] = {
        {"/usr/lib/Veltran/Keepwell/uninstall/uninstall",
         "/usr/lib/Veltran/Keepwell/uninstall/uninstall"},
        {"/lib/x86_64-linux-gnu/libc.so.6", "/lib/x86_64-linux-gnu/libc.so.6"},
        {"A-Za-z0-9/._+,:@%=-", "A-Za-z0-9/._+,:@%=-"},
        {"dkms-2.8.1", "dkms-2.8.1"},
        {"", "''"},
        {"two words", "'two words'"},
        {"it's", "'it'\\''s'"},
        {"~root", "'~root'"},
        {"a*", "'a*'"},
        {"{a,b}", "'{a,b}'"},
        {"$HOME", "'$HOME'"},
        {"a\nb", "'a\nb'"},
        {"\xc3\xa9", "'\xc3\xa9'"},
    };
    for (const Case& c : kCases) EXPECT_EQ(ShellQuoteIfNeeded(c.text), c.quoted) << c.text;
}

TEST(ShellQuoteTest, BashReadsEveryTextQuotedIfNeededAsOneWord) {
    test_support::TempDir dir;
    for (const std::string& text : kHostile) {
        // Here some texts, such as "plain", reach the shell without quotes, so this tests the
        // choice to leave them bare as well as the quoting.
        const std::string command =
            "cd " + ShellQuote(dir.path()) + " && printf '[%s]' " + ShellQuoteIfNeeded(text);
        std::string output;
        ASSERT_EQ(LinuxEx::RunProcessAndReadOutput(output, command.c_str()), 0) << command;
        EXPECT_EQ(output, "[" + text + "]") << command;
    }
    EXPECT_NE(access(dir.Join("PWNED").c_str(), F_OK), 0);
}

}  // namespace
