/*
 * Runs ReadShellWords over a table of texts and checks the words it splits out, each with a flag
 * for having been written in quotes.
 */
#include "linux_install/engine/shell_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

TEST(ShellWordsTest, ReadsTheQuotedFormRpmWrites) {
    struct Case {
        const char* text;
        bool read;
        Strings words;
        std::vector<bool> quoted;
    };
    // An escaped quote between two quoted parts joins them into one word, it's. An empty pair of
    // quotes is still a word.
    const Case kCases[] = {
        {"'a b' c\n'd'", true, {"a b", "c", "d"}, {true, false, true}},
        {"'it'\\''s'", true, {"it's"}, {true}},
        {"'two\nlines' ''", true, {"two\nlines", ""}, {true, true}},
        {"  \t\n", true, {}, {}},
        {"'open", false, {}, {}},
        {"tail\\", false, {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        std::vector<ShellWord> words;
        ASSERT_EQ(ReadShellWords(c.text, words), c.read);
        // What a failed read leaves in words is not checked.
        if (!c.read) continue;
        Strings texts;
        std::vector<bool> quoted;
        for (const ShellWord& word : words) {
            texts.push_back(word.text);
            quoted.push_back(word.quoted);
        }
        EXPECT_EQ(texts, c.words);
        EXPECT_EQ(quoted, c.quoted);
    }
}

}  // namespace
