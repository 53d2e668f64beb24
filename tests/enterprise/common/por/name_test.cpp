// Names: the hash of literal names, equality and order by text alone, and copies and moves that
// keep pointing at their own text.
#include "enterprise/common/por/name.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Por::Name;

// Longer than any short-string buffer, so that copies really hold storage of their own.
const std::string kLongText = "a run-time name long enough to live on the heap";

TEST(PorNameTest, LiteralNamesHashTheirBytesWithTheNul) {
    const Name in("In");
    EXPECT_EQ(in.GetHash(), 0x00000A16FB51C8E7u);
    const Name searchable("Searchable");
    EXPECT_EQ(searchable.GetHash(), 0x4D4D858091FC1292u);
    EXPECT_STREQ(searchable.GetText(), "Searchable");
    EXPECT_EQ(Name().GetHash(), 0u);
    EXPECT_STREQ(Name().GetText(), "");
}

TEST(PorNameTest, RunTimeNameHasNoHashAndIsTheSameName) {
    const Name literal("In");
    const Name run_time(std::string("In"));
    EXPECT_EQ(run_time.GetHash(), 0u);
    EXPECT_NE(run_time.GetText(), literal.GetText());
    EXPECT_TRUE(run_time == literal);
    EXPECT_FALSE(run_time != literal);
    EXPECT_FALSE(run_time < literal);
    EXPECT_FALSE(literal < run_time);
}

TEST(PorNameTest, NamesOrderByTheirTextsAsStrcmp) {
    struct Case {
        const char* left;
        const char* right;
        int order;
    };
    const Case kCases[] = {
        {"", "", 0},
        {"", "a", -1},
        {"a", "ab", -1},
        {"ab", "b", -1},
        {"Z", "a", -1},
        {"b", "a", 1},
        {"abc", "abc", 0},
        // Bytes compare as unsigned: UTF-8 sequences after ASCII.
        {"\x7f", "\xc3\xa4", -1},
    };
    for (const Case& c : kCases) {
        const Name left{std::string(c.left)};
        const Name right{std::string(c.right)};
        EXPECT_EQ(Por::CompareNames(left, right) < 0, c.order < 0) << c.left << " " << c.right;
        EXPECT_EQ(Por::CompareNames(left, right) > 0, c.order > 0) << c.left << " " << c.right;
        EXPECT_EQ(left < right, c.order < 0) << c.left << " " << c.right;
        EXPECT_EQ(left == right, c.order == 0) << c.left << " " << c.right;
    }
}

TEST(PorNameTest, CopiesAndMovesOfRunTimeNamesPointAtTheirOwnText) {
    for (const std::string& text : {std::string("In"), kLongText}) {
        auto source = std::make_unique<Name>(text);
        Name copy(*source);
        Name assigned("x");
        assigned = *source;
        Name moved_from(text);
        Name moved(std::move(moved_from));
        Name move_assigned("x");
        Name second_source(text);
        move_assigned = std::move(second_source);
        source.reset();  // the copies must not point into it
        for (const Name* name : {&copy, &assigned, &moved, &move_assigned}) {
            EXPECT_EQ(std::string(name->GetText()), text);
            EXPECT_EQ(name->GetHash(), 0u);
        }
        EXPECT_NE(copy.GetText(), assigned.GetText());
        // What is left of a moved name is still a valid name.
        EXPECT_STREQ(moved_from.GetText(), "");
        EXPECT_STREQ(second_source.GetText(), "");
        Name self(text);
        Name& alias = self;
        self = alias;
        EXPECT_EQ(std::string(self.GetText()), text);
    }
}

TEST(PorNameTest, CopiesOfLiteralNamesShareTheLiteral) {
    const Name literal("Greater");
    Name copy(literal);
    EXPECT_EQ(copy.GetText(), literal.GetText());
    EXPECT_EQ(copy.GetHash(), literal.GetHash());
    Name owner(kLongText);
    owner = literal;
    EXPECT_EQ(owner.GetText(), literal.GetText());
    EXPECT_EQ(owner.GetHash(), literal.GetHash());
    Name moved(std::move(copy));
    EXPECT_EQ(moved.GetText(), literal.GetText());
    // A container of names survives its own reallocations.
    std::vector<Name> names;
    for (int i = 0; i < 50; ++i) names.emplace_back(kLongText + std::to_string(i));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(names[i].GetText(), kLongText + std::to_string(i));
}

}  // namespace
