/*
 * Pins down how an XML element keeps its text and children in step. Text always has one piece more
 * than Children: piece i stands before child i and the last piece after them all, so each
 * insertion adds a piece and each removal joins two. Children are raw pointers held by their
 * parent, and the Tree alias frees a whole tree through DeleteXmlTag. The remaining tests cover
 * attribute access, lookup by name and deep copying.
 */
#include "core/xml/xml_tag.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Common {
namespace {

using Tree = std::unique_ptr<XmlTag, decltype(&DeleteXmlTag)>;

// The deleter's type is a function pointer, so it has to be passed in at construction.
Tree MakeTree(const std::string& name) { return Tree(new XmlTag(name), &DeleteXmlTag); }

// An element with the given pieces around children named c0, c1, ...
Tree WithPieces(const std::vector<std::u16string>& pieces) {
    // Needs at least one piece; n pieces give n - 1 children. {u"a", u"b ", u""} becomes "a", c0,
    // "b ", c1 and an empty end.
    Tree tag = MakeTree("e");
    for (size_t i = 1; i < pieces.size(); ++i)
        tag->InsertChildAtText(tag->Text.end(), new XmlTag("c" + std::to_string(i - 1)));
    // Has to follow the insertions, since each of them adds an empty piece of its own. Replacing
    // the whole vector then keeps the count right.
    tag->Text = pieces;
    return tag;
}

std::vector<std::string> ChildNames(const XmlTag& tag) {
    std::vector<std::string> names;
    for (const XmlTag* child : tag.Children) names.push_back(child->Name);
    return names;
}

// A childless element still has one piece, which is why callers may write Text[0] straight after
// construction. Three appends make four pieces.
TEST(XmlTagTest, NewElementHasOneEmptyPieceAndAppendsKeepTheInvariant) {
    Tree root = MakeTree("root");
    EXPECT_EQ(root->Name, "root");
    EXPECT_EQ(root->Text, std::vector<std::u16string>{u""});
    EXPECT_TRUE(root->Children.empty());
    EXPECT_TRUE(root->Attributes.empty());
    EXPECT_EQ(root->Parent, nullptr);
    for (int i = 0; i < 3; ++i) root->InsertChildAtText(root->Text.end(), new XmlTag("c"));
    ASSERT_EQ(root->Children.size(), 3u);
    EXPECT_EQ(root->Text, (std::vector<std::u16string>{u"", u"", u"", u""}));
    for (const XmlTag* child : root->Children) EXPECT_EQ(child->Parent, root.get());
}

// The new piece goes before the new child, so text that preceded the insertion point now follows
// it: T0 c0 T1 c1 T2 becomes T0 c0 "" x T1 c1 T2.
TEST(XmlTagTest, InsertChildPutsAnEmptyPieceBeforeTheNewChild) {
    Tree tag = WithPieces({u"T0", u"T1", u"T2"});
    tag->InsertChild(tag->Children.begin() + 1, new XmlTag("x"));
    EXPECT_EQ(ChildNames(*tag), (std::vector<std::string>{"c0", "x", "c1"}));
    EXPECT_EQ(tag->Text, (std::vector<std::u16string>{u"T0", u"", u"T1", u"T2"}));
    EXPECT_EQ(tag->Children[1]->Parent, tag.get());

    // At the end too, the last piece stays last: T2 now follows y. InsertChildAtText with
    // Text.end() would leave it before the new child.
    tag->InsertChild(tag->Children.end(), new XmlTag("y"));
    EXPECT_EQ(ChildNames(*tag), (std::vector<std::string>{"c0", "x", "c1", "y"}));
    EXPECT_EQ(tag->Text, (std::vector<std::u16string>{u"T0", u"", u"T1", u"", u"T2"}));
}

// The empty piece lands at the given position and the child directly before it, so position 1
// gives T0 x "" c0 T1 c1 T2. At Text.begin() there is no preceding piece; the child comes first of
// all, with the empty piece before it and T0 after it.
TEST(XmlTagTest, InsertChildAtTextPlacesTheChildAfterThePrecedingPiece) {
    Tree first = WithPieces({u"T0", u"T1"});
    first->InsertChildAtText(first->Text.begin(), new XmlTag("x"));
    EXPECT_EQ(ChildNames(*first), (std::vector<std::string>{"x", "c0"}));
    EXPECT_EQ(first->Text, (std::vector<std::u16string>{u"", u"T0", u"T1"}));

    Tree middle = WithPieces({u"T0", u"T1", u"T2"});
    middle->InsertChildAtText(middle->Text.begin() + 1, new XmlTag("x"));
    EXPECT_EQ(ChildNames(*middle), (std::vector<std::string>{"x", "c0", "c1"}));
    EXPECT_EQ(middle->Text, (std::vector<std::u16string>{u"T0", u"", u"T1", u"T2"}));

    Tree end = WithPieces({u"T0", u"T1"});
    end->InsertChildAtText(end->Text.end(), new XmlTag("x"));
    EXPECT_EQ(ChildNames(*end), (std::vector<std::string>{"c0", "x"}));
    EXPECT_EQ(end->Text, (std::vector<std::u16string>{u"T0", u"T1", u""}));
}

// Removing child i merges pieces i and i + 1. Spaces that only set the child apart must not pile
// up or be left dangling, so u"a " and u" b" give u"a b", not two spaces.
TEST(XmlTagTest, RemoveChildJoinsPiecesKeepingTheWhitespaceConvention) {
    struct Case {
        std::vector<std::u16string> pieces;
        size_t remove;
        std::vector<std::u16string> expected;
    };
    const Case kCases[] = {
        // only child: trailing space before it, nothing after
        {{u"a ", u""}, 0, {u"a"}},
        // only child: the two sides are joined with one space
        {{u"a ", u" b"}, 0, {u"a b"}},
        // only child: nothing before, a leading space after
        {{u"", u" b"}, 0, {u"b"}},
        // following piece empty but not the last: the space stays
        {{u"a ", u"", u"c"}, 0, {u"a ", u"c"}},
        // last child with an empty last piece drops the space that preceded it
        {{u"a", u"b ", u""}, 1, {u"a", u"b"}},
        // a leading space is only dropped after the first child
        {{u"a", u"", u" c"}, 1, {u"a", u" c"}},
        // no spaces: plain concatenation
        {{u"x", u"y", u"z"}, 1, {u"x", u"yz"}},
        {{u"", u""}, 0, {u""}},
    };
    for (const Case& c : kCases) {
        Tree tag = WithPieces(c.pieces);
        XmlTag* child = tag->Children[c.remove];
        // Has to stop the test on failure: the tag would still hold the child, and the delete
        // below would free it a second time with the tree.
        ASSERT_TRUE(tag->RemoveChild(child));
        EXPECT_EQ(tag->Text, c.expected) << "removing " << c.remove;
        EXPECT_EQ(tag->Children.size() + 1, tag->Text.size());
        // Parent is not cleared, so it cannot be used to tell whether an element is still
        // attached. After removal the caller owns the child and must delete it.
        EXPECT_EQ(child->Parent, tag.get());  // left as it was
        delete child;
    }
}

TEST(XmlTagTest, RemoveChildOfAStrangerChangesNothing) {
    Tree tag = WithPieces({u"a ", u" b"});
    // Has the same name as the real child, which shows that RemoveChild matches by pointer and not
    // by name.
    XmlTag stranger("c0");
    EXPECT_FALSE(tag->RemoveChild(&stranger));
    EXPECT_FALSE(tag->RemoveChild(nullptr));
    EXPECT_EQ(tag->Children.size(), 1u);
    EXPECT_EQ(tag->Text, (std::vector<std::u16string>{u"a ", u" b"}));
}

// Names must match in full, so "ite" finds nothing, and of the two "item" children the earlier one
// is returned.
TEST(XmlTagTest, FindChildIsCaseSensitiveAndReturnsTheFirstMatch) {
    Tree tag = MakeTree("e");
    for (const char* name : {"Item", "item", "item"}) {
        tag->InsertChildAtText(tag->Text.end(), new XmlTag(name));
    }
    EXPECT_EQ(tag->FindChild("item"), tag->Children[1]);
    EXPECT_EQ(tag->FindChild("Item"), tag->Children[0]);
    EXPECT_EQ(tag->FindChild("ITEM"), nullptr);
    EXPECT_EQ(tag->FindChild("ite"), nullptr);
}

TEST(XmlTagTest, AttributeHelpers) {
    XmlTag tag("e");
    tag.SetAttribute("z", u"last");
    tag.SetAttribute("a", u"first");
    // Setting a name again replaces its value, leaving two attributes, not three.
    tag.SetAttribute("a", u"replaced");
    EXPECT_EQ(tag.Attributes.size(), 2u);
    EXPECT_EQ(tag.GetAttribute("a", u"def"), u"replaced");
    EXPECT_EQ(tag.GetAttribute("missing", u"def"), u"def");
    EXPECT_EQ(tag.GetAttributeString("z", "def"), "last");
    EXPECT_EQ(tag.GetAttributeString("missing", "def"), "def");

    struct Case {
        const char16_t* value;  // null: attribute absent
        uint32_t expected;
    };
    // The default of 77 is used only when the attribute is absent; an empty or non-numeric value
    // gives 0. Leading spaces are skipped and parsing stops at the first non-digit. 4294967296 is
    // 2^32, whose low 32 bits are 0, and -1 wraps to all ones.
    const Case kCases[] = {
        {nullptr, 77},        {u"12", 12},        {u"  42xyz", 42}, {u"abc", 0}, {u"", 0},
        {u"+7", 7},           {u"4294967296", 0},  // cut to 32 bits
        {u"-1", 0xFFFFFFFFu},
    };
    for (const Case& c : kCases) {
        XmlTag number("n");
        if (c.value) number.SetAttribute("v", c.value);
        EXPECT_EQ(number.GetAttributeUInt("v", 77), c.expected) << (c.value ? "set" : "absent");
    }
}

// The UTF-8 name starts with byte 0xC3, which is negative as a signed char and would then sort
// first. Compared unsigned it comes last, and "B" (0x42) comes before "a" (0x61).
TEST(XmlTagTest, AttributesAreOrderedByUnsignedBytes) {
    XmlTag tag("e");
    for (const char* name : {"b", "\xC3\xA9", "ab", "a", "B"}) tag.SetAttribute(name, u"");
    std::vector<std::string> names;
    for (const auto& attribute : tag.Attributes) names.push_back(attribute.first);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "ab", "b", "\xC3\xA9"}));
}

TEST(XmlTagTest, CopyIsDeepAndDetached) {
    Tree root = MakeTree("root");
    XmlTag* sub = new XmlTag("sub");
    root->InsertChildAtText(root->Text.end(), sub);
    sub->SetAttribute("k", u"v");
    sub->Text[0] = u"before";
    sub->InsertChildAtText(sub->Text.end(), new XmlTag("leaf"));
    sub->Text[1] = u"after";

    // Copies an element that has a parent, to show that the copy starts without one.
    Tree copy(new XmlTag(*sub), &DeleteXmlTag);
    EXPECT_EQ(copy->Parent, nullptr);
    EXPECT_EQ(copy->Name, "sub");
    EXPECT_EQ(copy->GetAttribute("k", u""), u"v");
    EXPECT_EQ(copy->Text, (std::vector<std::u16string>{u"before", u"after"}));
    ASSERT_EQ(copy->Children.size(), 1u);
    EXPECT_NE(copy->Children[0], sub->Children[0]);
    EXPECT_EQ(copy->Children[0]->Parent, copy.get());
    // Freeing the copy before looking at the source again shows that the two share no child.
    copy.reset();
    ASSERT_EQ(sub->Children.size(), 1u);
    EXPECT_EQ(sub->Children[0]->Name, "leaf");
    EXPECT_EQ(sub->Children[0]->Parent, sub);
}

// unique_ptr does not call its deleter for null, so Tree never reaches this case and it is called
// directly.
TEST(XmlTagTest, DeleteXmlTagAcceptsNull) { DeleteXmlTag(nullptr); }

}  // namespace
}  // namespace Common
