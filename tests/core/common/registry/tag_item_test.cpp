// Element items of a registry file: listing, opening, properties, creating and deleting, and
// the file's modified flag.
#include "core/common/registry/tag_item.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/common/registry/registry_errors.h"
#include "tests/core/common/registry/registry_test_tree.h"
#include "tests/support/error_expect.h"
#include "tests/support/xml_trees.h"

namespace {

using Common::Registry::FileDocuments;
using Common::Registry::Item;
using Common::Registry::ItemIterator;
using Common::Registry::KEY;
using Common::Registry::TagItem;
using Common::Registry::VALUE;
using registry_test::N;
using test_support::DescribeTree;

using Entries = std::vector<std::pair<std::string, bool>>;  // name, is a value

// Walks the children with a fresh iterator, so each call shows the tree as it is now, in document
// order. Tests compare whole listings, which catches an entry that is missing, extra or out of
// place.
Entries List(Item& item) {
    Entries entries;
    for (auto it = item.CreateIterator(); it->IsValid(); it->Next())
        entries.emplace_back(N(it->GetName()), it->IsValue());
    return entries;
}

class TagItemTest : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE can only leave a void function; on a parse failure the
    // caller carries on with both members still null. The parsed root is released into the
    // XmlDocument, which owns it from then on.
    void Load(const std::string& text) {
        auto loaded = test_support::LoadXmlText(text);
        ASSERT_TRUE(loaded.ok);
        documents_ =
            std::make_unique<FileDocuments>(Common::XmlDocument(loaded.root.release()), u"K");
        // Made last, because it points at the current tree inside `documents_`.
        root_ = std::make_unique<TagItem>(&documents_->Current(), documents_.get());
    }
    // `index` counts keys and values together, as List shows them. It must lie within the listing:
    // past the end Open fails, the check is reported but not fatal, and the caller gets null.
    std::unique_ptr<Item> OpenEntry(Item& item, size_t index) {
        auto it = item.CreateIterator();
        for (size_t i = 0; i < index; ++i) it->Next();
        std::unique_ptr<Item> opened;
        EXPECT_FALSE(it->Open(opened).Failed());
        return opened;
    }

    // Declared before `root_`, so it is destroyed after it: the item holds raw pointers into these
    // documents.
    std::unique_ptr<FileDocuments> documents_;
    std::unique_ptr<TagItem> root_;
};

TEST_F(TagItemTest, ListsChildElementsAsKeysAndValues) {
    Load(
        "<registry name=\"K\"><foo name=\"A\"/><value/><value name=\"v\" type=\"Tdword\">1</value>"
        "<key name=\"k\"><value name=\"x\"/></key><Value name=\"V\"/></registry>");
    // Only the exact element name "value" makes a value. "foo" and "Value" are listed as keys, and
    // a missing name attribute reads as "".
    EXPECT_EQ(List(*root_),
              (Entries{{"A", false}, {"", true}, {"v", true}, {"k", false}, {"V", false}}));
    // Position 3 is the key "k", after A, the nameless value and v.
    const auto key = OpenEntry(*root_, 3);
    EXPECT_EQ(List(*key), (Entries{{"x", true}}));
    EXPECT_EQ(List(*OpenEntry(*key, 0)), Entries{});
    // Listing and opening alone must leave the flag clear.
    EXPECT_FALSE(documents_->IsModified());
}

TEST_F(TagItemTest, PropertiesReadAndWriteTheElement) {
    Load(
        "<registry name=\"K\"><value name=\"v\" type=\"Tdword\">\"1\"<x/>more</value>"
        "<value name=\"w\"/></registry>");
    const auto v = OpenEntry(*root_, 0)->GetProps();  // outlives its item
    EXPECT_EQ(v->GetAttribute(u"type"), u"Tdword");
    EXPECT_EQ(v->GetAttribute(u"missing"), u"");
    // U+0174 keeps only its low byte 0x74, which is 't'.
    EXPECT_EQ(v->GetAttribute(u"\u0174ype"), u"Tdword");  // narrowed to 8 bits: "type"
    // The element has two text pieces, one on each side of <x/>. GetText gives the first, so
    // "more" is not part of the result.
    EXPECT_EQ(v->GetText(), u"\"1\"");
    EXPECT_EQ(OpenEntry(*root_, 1)->GetProps()->GetText(), u"");
    EXPECT_FALSE(documents_->IsModified());

    v->SetAttribute(u"type", u"TString");
    // Replaces the first piece only: <x/> and "more" keep their place in the tree described below.
    v->SetText(u"\"2\"");
    EXPECT_TRUE(documents_->IsModified());
    EXPECT_EQ(DescribeTree(documents_->Current().Children[0]),
              "value{name=\"v\" type=\"TString\"}[\"\\u00222\\u0022\" x[\"\"] \"more\"]");
    // The document as loaded stays for the save's merge.
    EXPECT_EQ(DescribeTree(documents_->Original()->Children[0]),
              "value{name=\"v\" type=\"Tdword\"}[\"\\u00221\\u0022\" x[\"\"] \"more\"]");
    // The root's properties are the root element's.
    EXPECT_EQ(root_->GetProps()->GetAttribute(u"name"), u"K");
}

TEST_F(TagItemTest, TextOfAnElementWithoutPiecesIsAdded) {
    Load("<registry name=\"K\"><value name=\"v\"/></registry>");
    // A loaded element without content still has one empty piece, as the [""] in the tree
    // descriptions shows, so the pieces are cleared by hand to reach the case of none.
    documents_->Current().Children[0]->Text.clear();
    const auto props = OpenEntry(*root_, 0)->GetProps();
    EXPECT_EQ(props->GetText(), u"");
    props->SetText(u"\"t\"");
    // Exactly one piece is added where there was none to replace.
    EXPECT_EQ(documents_->Current().Children[0]->Text, std::vector<std::u16string>{u"\"t\""});
}

TEST_F(TagItemTest, CreatedEntriesAreAppendedWithoutDuplicateCheck) {
    Load("<registry name=\"K\"><value name=\"a\"/></registry>");
    std::unique_ptr<Item> created;
    // "a" already exists, and the creation must still succeed and give a second entry of that
    // name.
    ASSERT_FALSE(root_->CreateSubitem(VALUE, u"a", created).Failed());
    EXPECT_TRUE(documents_->IsModified());
    ASSERT_FALSE(root_->CreateSubitem(KEY, u"k", created).Failed());
    std::unique_ptr<Item> value;
    // The result goes to a variable of its own, since `created` now holds the key "k" that is
    // being called.
    ASSERT_FALSE(created->CreateSubitem(VALUE, u"", value).Failed());
    EXPECT_EQ(List(*root_), (Entries{{"a", true}, {"a", true}, {"k", false}}));
    // Each new child brings an empty text piece with it, so an element with n children keeps n + 1
    // pieces: the root has 3 children and 4 pieces, the key 1 child and 2 pieces.
    EXPECT_EQ(DescribeTree(&documents_->Current()),
              "registry{name=\"K\"}[\"\" value{name=\"a\"}[\"\"] \"\" value{name=\"a\"}[\"\"] \"\" "
              "key{name=\"k\"}[\"\" value{name=\"\"}[\"\"] \"\"] \"\"]");
    EXPECT_EQ(DescribeTree(documents_->Original()),
              "registry{name=\"K\"}[\"\" value{name=\"a\"}[\"\"] \"\"]");
}

TEST_F(TagItemTest, DeletingRemovesTheSubtreeAndMovesOnToTheNextSibling) {
    Load(
        "<registry name=\"K\"><key name=\"a\"><key name=\"deep\"><value name=\"x\"/></key></key>"
        "<value name=\"b\"/><value name=\"c\"/></registry>");
    // The iterator starts on "a", whose deletion takes "deep" and "x" along.
    auto it = root_->CreateIterator();
    ASSERT_FALSE(it->Delete().Failed());
    EXPECT_TRUE(documents_->IsModified());
    ASSERT_TRUE(it->IsValid());
    // Delete has already moved on to "b". A loop that called Next after each deletion would skip
    // an entry.
    EXPECT_EQ(it->GetName(), u"b");
    EXPECT_EQ(List(*root_), (Entries{{"b", true}, {"c", true}}));
    it->Next();
    // "c" is the last child, so no sibling follows and the iterator becomes invalid.
    ASSERT_FALSE(it->Delete().Failed());
    EXPECT_FALSE(it->IsValid());
    EXPECT_EQ(List(*root_), (Entries{{"b", true}}));
    // With no current entry, Delete reports an error, and the expected error names the module and
    // the method.
    EXPECT_TRUE(test_support::ErrorIs(
        it->Delete(), {0xBE0068, 3728, "core/common/registry/tag_item", "Delete", 47}));
}

TEST_F(TagItemTest, IteratorPastTheEndOpensNothing) {
    Load("<registry name=\"K\"/>");
    auto it = root_->CreateIterator();
    EXPECT_FALSE(it->IsValid());
    // Past the end, the name is empty and the sort reads as a key, just as for a key without a
    // name. Only IsValid tells the two apart.
    EXPECT_EQ(it->GetName(), u"");
    EXPECT_FALSE(it->IsValue());
    std::unique_ptr<Item> opened;
    EXPECT_TRUE(test_support::ErrorIs(
        it->Open(opened), {0xBE0065, 3727, "core/common/registry/tag_item", "Open", 38}));
    EXPECT_EQ(opened, nullptr);
}

// Look-ups go through an index of the children, which follows every creation and deletion: the
// first entry of the sort whose name matches, as a walk of the listing would find it.
TEST_F(TagItemTest, LookUpsFindTheFirstMatchOfTheSortThroughEveryChange) {
    // The two escaped bytes are the UTF-8 form of U+00DF. The literal is split after them because
    // the following 'e' is a hex digit and would be taken into the escape.
    Load(
        "<registry name=\"K\"><value name=\"Port\"/><key name=\"port\"/><value "
        "name=\"PORT\"/><foo name=\"Sub\"/><value/><value name=\"stra\xC3\x9F"
        "e\"/>"
        "<key name=\"Last\"/></registry>");
    // The position each name is found at, -1 for none.
    auto where = [&](Common::Registry::Sort sort, const std::u16string& name) {
        // FindSubitem gives an iterator even when nothing matches, so the result is tested with
        // IsValid and not for null.
        auto found = root_->FindSubitem(sort, name);
        if (!found->IsValid()) return -1;
        int position = 0;
        // Finds the first entry with the same exact name and sort. The loop needs no end check, as
        // the found entry is one of these children. Names that match each other differ in case
        // here ("Port", "PORT"), so the position shows which of them was found.
        for (auto it = root_->CreateIterator();
             it->GetName() != found->GetName() || it->IsValue() != found->IsValue(); it->Next())
            ++position;
        return position;
    };
    struct Case {
        Common::Registry::Sort sort;
        std::u16string name;
        int position;
    };
    auto check = [&](const std::vector<Case>& cases, const char* when) {
        for (const Case& c : cases)
            EXPECT_EQ(where(c.sort, c.name), c.position) << N(c.name) << " " << when;
    };
    // Matching ignores case and folds U+00DF to "ss", so STRASSE finds position 5. The sort is
    // part of the look-up: "port" is 0 as a value and 1 as a key, and "Last" exists only as a key.
    check({{VALUE, u"port", 0},
           {KEY, u"PORT", 1},
           {KEY, u"sub", 3},
           {VALUE, u"", 4},
           {VALUE, u"STRASSE", 5},
           {KEY, u"last", 6},
           {VALUE, u"Last", -1},
           {KEY, u"None", -1}},
          "as loaded");

    std::unique_ptr<Item> created;
    ASSERT_FALSE(root_->CreateSubitem(VALUE, u"New", created).Failed());
    ASSERT_FALSE(root_->CreateSubitem(VALUE, u"last", created).Failed());
    // The seven loaded entries take 0 to 6, so the new ones are 7 and 8. The value "last" does not
    // hide the key "Last" at 6.
    check({{VALUE, u"NEW", 7}, {VALUE, u"LAST", 8}, {KEY, u"Last", 6}}, "after creating");

    // Deleting the first of two values of one name, then something before an entry.
    auto first = root_->FindSubitem(VALUE, u"port");
    ASSERT_FALSE(first->Delete().Failed());
    // Entry 0 is gone, so the look-up now reaches "PORT", which moved from 2 to 1. The entries
    // behind it move up as well: "Last" from 6 to 5, "New" from 7 to 6.
    check({{VALUE, u"port", 1}, {KEY, u"port", 0}, {KEY, u"Last", 5}, {VALUE, u"new", 6}},
          "after deleting the first Port");
    ASSERT_FALSE(root_->FindSubitem(KEY, u"sub")->Delete().Failed());
    ASSERT_FALSE(root_->FindSubitem(VALUE, u"PORT")->Delete().Failed());
    // Both deleted entries stood before the nameless value, so what follows moves up by two: "New"
    // from 6 to 4. No value "port" is left, while the key of that name stays at 0.
    check({{VALUE, u"port", -1},
           {KEY, u"PORT", 0},
           {VALUE, u"", 1},
           {VALUE, u"strasse", 2},
           {KEY, u"LAST", 3},
           {VALUE, u"new", 4},
           {VALUE, u"last", 5}},
          "after deleting Sub and PORT");
}

}  // namespace
