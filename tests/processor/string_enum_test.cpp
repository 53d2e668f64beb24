/*
 * Checks how a StringEnum numbers the entry texts it is built from, how ToString finds a name for
 * a value, and what it throws when no entry has that value. Small tables made on the spot pin the
 * numbering and the choice between equal values. The shared table from GetVariantTypeEnum must
 * line up with the variant tags 0 to 13, and it also serves the failing lookups, whose error
 * record is compared field by field.
 */
#include "processor/string_enum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/common/error.h"
#include "processor/variant_type_enum.h"

namespace Processor {
namespace {

struct Entry {
    const char* name;
    int32_t value;
};

// A wrong size ends this helper at once, so the loop cannot index past the entries, but the
// calling test goes on.
void ExpectEntries(const StringEnum& table, std::initializer_list<Entry> expected) {
    const auto& entries = table.GetEntries();
    ASSERT_EQ(entries.size(), expected.size());
    size_t i = 0;
    for (const auto& e : expected) {
        EXPECT_EQ(entries[i].name, e.name) << i;
        EXPECT_EQ(entries[i].value, e.value) << e.name;
        ++i;
    }
}

TEST(StringEnumTest, NumbersEntriesFromTheLastValue) {
    // Counting starts at 0 and goes on from the entry before, even after a step back: C follows
    // B=5 as 6, and E follows D=2 as 3.
    ExpectEntries(StringEnum("T", {"A", "B=5", "C", "D=2", "E"}),
                  {{"A", 0}, {"B", 5}, {"C", 6}, {"D", 2}, {"E", 3}});
    // The value is the first decimal number after the name, whatever stands before it.
    ExpectEntries(StringEnum("T", {"F=9", "G 9", "H\t9", "I=-4", "J = x12y", "K=", "L junk"}),
                  {{"F", 9}, {"G", 9}, {"H", 9}, {"I", 4}, {"J", 12}, {"K", 13}, {"L", 14}});
    ExpectEntries(StringEnum("T", {}), {});
}

TEST(StringEnumTest, ToStringGivesTheFirstEntryOfTheValue) {
    const StringEnum table("T", {"A", "B=5", "C", "D=2", "E", "Twin=2"});
    // D and Twin both stand for 2, and the earlier entry wins.
    EXPECT_EQ(ToString(table, 2), "D");
    EXPECT_EQ(ToString(table, 0), "A");
    EXPECT_EQ(ToString(table, 6), "C");
}

TEST(StringEnumTest, TheTypeTableNamesTheVariantTags) {
    const char* const names[] = {"TDate",   "TDouble",  "TLong",      "TULong",  "TString",
                                 "TLong64", "TULong64", "TInterface", "TBinary", "TIdentifier",
                                 "TBool",   "TVariant", "TError",     "TEmpty"};
    const StringEnum& table = GetVariantTypeEnum();
    EXPECT_EQ(table.GetTypeName(), "Type");
    ASSERT_EQ(table.GetEntries().size(), 14u);
    for (int32_t tag = 0; tag < 14; ++tag) EXPECT_EQ(ToString(table, tag), names[tag]);
    // Equal addresses show that both calls give one table, not equal copies.
    EXPECT_EQ(&GetVariantTypeEnum(), &table);
}

struct MissingCase {
    int32_t value;
    const char* text;
};

TEST(StringEnumTest, AValueWithoutANameThrowsWithItsParameters) {
    const MissingCase cases[] = {
        {14, "14"}, {-1, "-1"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}};
    // 14 is one past the last tag, and the two extremes check that sign and all digits reach the
    // text.
    for (const auto& c : cases) {
        try {
            ToString(GetVariantTypeEnum(), c.value);
            ADD_FAILURE() << c.value << " has a name";
        } catch (const Common::Error& error) {
            const Common::ErrorInfo* head = error.GetHead();
            ASSERT_NE(head, nullptr);
            EXPECT_EQ(head->code, kStringEnumValueError);
            EXPECT_EQ(error.GetText(), u"Failed to convert value '" +
                                           std::u16string(c.text, c.text + std::strlen(c.text)) +
                                           u"' of enumerator 'Type' to a string value.");
            EXPECT_STREQ(head->file, "processor/string_enum");
            EXPECT_STREQ(head->function, "ToString");
            EXPECT_EQ(head->line, 58);
            EXPECT_STREQ(head->ops->GetParameterNames(head), "ErrorValue,EnumTypeName,$module");
            EXPECT_STREQ(head->ops->GetNarrowParameter(head, "ErrorValue"), c.text);
            EXPECT_STREQ(head->ops->GetNarrowParameter(head, "EnumTypeName"), "Type");
            EXPECT_STREQ(head->ops->GetNarrowParameter(head, "$module"), Common::kModuleName);
            // A parameter name the record does not have gives null, not an empty text.
            EXPECT_EQ(head->ops->GetNarrowParameter(head, "Other"), nullptr);
        }
    }
}

}  // namespace
}  // namespace Processor
