/*
 * Walks the line, word and path break iterators over short texts and compares the positions they
 * report, counted in UTF-16 units. Each test creates an iterator by its kind, gives it a text with
 * SetText and moves it with Next or Previous while IsValid holds. The tests also fix what happens
 * beyond either end, on an empty text, and when the caller's string changes after SetText.
 */
#include "processor/break_iterator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/processor/icu_test_defaults.h"
#include "tests/support/assert_capture.h"

namespace Processor {
namespace {

String Make(const std::u16string& text) {
    return String(text.data(), static_cast<int32_t>(text.size()));
}

// The positions visited from the start until the iterator becomes invalid.
std::vector<int32_t> Positions(BreakIterator& iterator, const std::u16string& text) {
    iterator.SetText(Make(text));
    std::vector<int32_t> positions;
    // A text of n units has at most n + 1 boundaries. The guard permits n + 3 steps, so an
    // iterator that never becomes invalid gives a failed comparison instead of an endless loop.
    for (int guard = 0; iterator.IsValid() && guard <= static_cast<int>(text.size()) + 2; ++guard) {
        positions.push_back(iterator.Current());
        iterator.Next();
    }
    return positions;
}

using Breaks = std::vector<int32_t>;

struct BreakCase {
    std::u16string text;
    Breaks expected;
};

TEST(BreakIteratorTest, KindsGiveTheirIterators) {
    EXPECT_NE(CreateBreakIterator(kLineBreakIterator), nullptr);
    EXPECT_NE(CreateBreakIterator(kWordBreakIterator), nullptr);
    EXPECT_NE(CreateBreakIterator(kPathBreakIterator), nullptr);
    EXPECT_EQ(CreateBreakIterator(3), nullptr);
    EXPECT_EQ(CreateBreakIterator(-1), nullptr);
}

TEST(BreakIteratorTest, PathSeparators) {
    // A path breaks before a slash, so the slash starts the next piece: "/usr/lib/x" has slashes
    // at 0, 4 and 8 and ends at 10. An empty text has no position at all, unlike with the word
    // iterator.
    const BreakCase cases[] = {
        {u"/usr/lib/x", {0, 4, 8, 10}},
        {u"a", {0, 1}},
        {u"", {}},
        {u"/", {0, 1}},
        {u"//a", {0, 1, 3}},
        {u"a/b/", {0, 1, 3, 4}},
        {u"C:\\dir\\file", {0, 11}},  // a backslash is no separator
        {u"/\u65E5\u672C/\U0001F600", {0, 3, 6}},
    };
    const auto iterator = CreateBreakIterator(kPathBreakIterator);
    for (const auto& c : cases)
        EXPECT_EQ(Positions(*iterator, c.text), c.expected)
            << std::string(c.text.begin(), c.text.end());
    iterator->SetText(Make(u"/usr/lib/x"));
    // Four steps from 0 pass 4, 8 and the end at 10, and leave the iterator at 11, one past the
    // length.
    for (int i = 0; i < 4; ++i) iterator->Next();
    EXPECT_EQ(iterator->Current(), 11);
    EXPECT_FALSE(iterator->IsValid());
    iterator->Next();
    EXPECT_FALSE(iterator->IsValid());
}

TEST(BreakIteratorTest, PathIteratorCannotGoBack) {
    const auto iterator = CreateBreakIterator(kPathBreakIterator);
    iterator->SetText(Make(u"/a/b"));
    iterator->Next();
    test_support::AssertCapture capture;
    iterator->Previous();
    // The refused step is reported as an assertion and the position stays at the second slash.
    EXPECT_EQ(iterator->Current(), 2);
    EXPECT_EQ(capture.Reports(), std::vector<std::string>{test_support::AssertReport(
                                     "false", "processor/path_break_iterator", 47)});
}

TEST(BreakIteratorTest, WordBoundaries) {
    // Words are bounded on both sides, so a space forms a piece of its own: "hello world" breaks
    // at 5 and at 6.
    const BreakCase cases[] = {
        {u"hello world", {0, 5, 6, 11}},
        {u"", {0}},
        {u"don't stop.", {0, 5, 6, 10, 11}},
        // A combining mark stays with its letter, a surrogate pair is one character.
        {u"cafe\u0301 ok", {0, 5, 6, 8}},
        {u"a \U0001F600 b", {0, 1, 2, 4, 5, 6}},
        {u"\u00C5ngstro\u0308m!", {0, 9, 10}},
        // Chinese and Japanese words come from ICU's dictionary.
        {u"\u4E2D\u6587 abc", {0, 2, 3, 6}},
    };
    const auto iterator = CreateBreakIterator(kWordBreakIterator);
    for (const auto& c : cases) EXPECT_EQ(Positions(*iterator, c.text), c.expected);
}

TEST(BreakIteratorTest, LineBreakOpportunities) {
    // A line breaks after the space, not before it, so "hello world" gives 6 but not 5. A hyphen
    // also permits a break after it.
    const BreakCase cases[] = {
        {u"hello world", {0, 6, 11}},
        {u"well-known fact", {0, 5, 11, 15}},
        // Between ideographs a line may break, but not before a closing mark.
        {u"\u4E2D\u6587\u5B57\u3002", {0, 1, 2, 4}},
        {u"e\u0301e\u0301 x", {0, 5, 6}},
    };
    const auto iterator = CreateBreakIterator(kLineBreakIterator);
    for (const auto& c : cases) EXPECT_EQ(Positions(*iterator, c.text), c.expected);
}

TEST(BreakIteratorTest, IcuIteratorsGoBackAndStayAtTheEnd) {
    const auto iterator = CreateBreakIterator(kWordBreakIterator);
    iterator->SetText(Make(u"one two"));
    iterator->Next();
    iterator->Next();
    EXPECT_EQ(iterator->Current(), 4);
    iterator->Previous();
    EXPECT_EQ(iterator->Current(), 3);
    // The boundaries of "one two" are 0, 3, 4 and 7, so from 3 the first step back reaches 0 and
    // the second leaves the text.
    iterator->Previous();
    iterator->Previous();
    EXPECT_EQ(iterator->Current(), -1);  // before the start
    EXPECT_FALSE(iterator->IsValid());
    // Having left the text, the iterator does not come back by moving the other way; it takes a
    // new SetText.
    iterator->Next();
    EXPECT_FALSE(iterator->IsValid());
    // A new text starts over.
    iterator->SetText(Make(u"x"));
    EXPECT_TRUE(iterator->IsValid());
    EXPECT_EQ(iterator->Current(), 0);
}

// The iterator walks its own copy: the caller's text may change or go after SetText.
TEST(BreakIteratorTest, TheIteratorKeepsItsText) {
    for (int32_t kind :
         {int32_t{kWordBreakIterator}, int32_t{kLineBreakIterator}, int32_t{kPathBreakIterator}}) {
        const auto iterator = CreateBreakIterator(kind);
        {
            auto text = std::make_unique<String>(u"alpha/beta gamma");
            iterator->SetText(*text);
            // The string is first changed and then destroyed at the end of the block, both before
            // the walk begins.
            text->setTo(u"x");
        }
        Breaks seen;
        while (iterator->IsValid()) {
            seen.push_back(iterator->Current());
            iterator->Next();
        }
        ASSERT_FALSE(seen.empty()) << kind;
        // 16 is the length of the original text; an iterator that followed the change to "x" would
        // end at 1.
        EXPECT_EQ(seen.back(), 16) << kind;
    }
}

}  // namespace
}  // namespace Processor
