/*
 * Builds element trees, by hand or by parsing text, saves them and compares the bytes with literal
 * expectations. Most checks go through SaveXmlText, which gives the output as a string; those
 * about failing writes, block sizes and flushes hand SaveXml an output that counts calls and may
 * have a capacity. Escaping is tested both ways: the written text must match, and reading it back
 * must restore the original. Failures are looked for in the output's sticky error after SaveXml
 * returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/xml/xml.h"
#include "tests/support/real_files.h"
#include "tests/support/test_files.h"
#include "tests/support/well_formed_xml.h"
#include "tests/support/xml_trees.h"

namespace Common {
namespace {

using test_support::DescribeTree;
using test_support::LoadXmlText;
using test_support::MakeXmlTree;
using test_support::SaveXmlText;
using test_support::XmlTree;

// The byte order mark is the first three bytes, so kHead.substr(3) is the declaration alone. Line
// ends in the output are "\r\n", whatever the platform.
const std::string kHead = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";

// Adds a last child. Text holds one more piece than Children, and inserting at Text.end() puts the
// child after the current last piece and opens a new empty piece behind it. The tests use the
// returned pointer to fill in the child and never delete it.
XmlTag* Append(XmlTag* parent, const std::string& name, const std::u16string& text = u"") {
    XmlTag* child = new XmlTag(name);
    child->Text[0] = text;
    parent->InsertChildAtText(parent->Text.end(), child);
    return child;
}

XmlTree WithText(const std::u16string& text) {
    XmlTree root = MakeXmlTree(new XmlTag("r"));
    root->Text[0] = text;
    return root;
}

// A failed load is only an EXPECT, because gtest's ASSERT macros need a function that returns
// void. The move is spelled out since a member of a local variable is not moved from implicitly on
// return.
XmlTree Parse(const std::string& text) {
    test_support::LoadResult loaded = LoadXmlText(text);
    EXPECT_TRUE(loaded.ok) << text;
    return std::move(loaded.root);
}

// The flags ask for a byte order mark, so zero writes also shows that a null root stops the save
// before the head is written.
TEST(SaveXmlTest, NullRootWritesNothingAndDoesNotFlush) {
    test_support::RecordingOutput output;
    SaveXml(nullptr, output, XML_SAVE_INDENT | XML_SAVE_BOM);
    EXPECT_EQ(output.writes(), 0u);
    EXPECT_EQ(output.flushes(), 0u);
}

// An element with text and no children stays on one line, an empty child becomes "<b />", and one
// with children is spread over several lines, a tab deeper at each level. The root's own empty
// pieces add no blank lines.
TEST(SaveXmlTest, IndentedFormPutsEveryChildOnItsOwnLine) {
    XmlTree root = MakeXmlTree(new XmlTag("r"));
    Append(root.get(), "a", u"x");
    Append(root.get(), "b");
    XmlTag* c = Append(root.get(), "c");
    c->SetAttribute("n", u"1");
    Append(c, "d", u"y");
    test_support::RecordingOutput output;
    SaveXml(root.get(), output, XML_SAVE_INDENT | XML_SAVE_BOM);
    EXPECT_EQ(output.data(), kHead +
                                 "<r>\r\n"
                                 "\t<a>x</a>\r\n"
                                 "\t<b />\r\n"
                                 "\t<c n=\"1\">\r\n"
                                 "\t\t<d>y</d>\r\n"
                                 "\t</c>\r\n"
                                 "</r>\r\n");
    EXPECT_EQ(output.flushes(), 1u);
}

// Uses plain numbers so that the bits can be seen combining: 1 indents, 2 writes the byte order
// mark, 4 leaves out the declaration and 8 selects the binary form. Thus 7 keeps the mark but has
// no declaration, and 15 gives the same bytes as 8 because binary overrides the rest.
TEST(SaveXmlTest, FlagsSelectMarkDeclarationIndentationAndBinary) {
    XmlTree empty = MakeXmlTree(new XmlTag("r"));
    XmlTree text = WithText(u"x");
    const std::string declaration = kHead.substr(3);
    struct Case {
        const XmlTag* root;
        uint32_t flags;
        std::string expected;
    };
    // An empty root is written as "<r/>" in the compact form but as an opening and a closing line
    // when indented, unlike an empty child. The binary strings need their explicit length of 12,
    // as they contain zero bytes that would end a C string early.
    const Case kCases[] = {
        {empty.get(), 3, kHead + "<r>\r\n</r>\r\n"},
        {text.get(), 3, kHead + "<r>\r\n\tx\r\n</r>\r\n"},
        {empty.get(), 2, kHead + "<r/>\r\n"},
        {text.get(), 2, kHead + "<r>x</r>\r\n"},
        {empty.get(), 0, declaration + "<r/>\r\n"},
        {empty.get(), 1, declaration + "<r>\r\n</r>\r\n"},
        {text.get(), 4, "<r>x</r>\r\n"},
        {text.get(), 7, "\xEF\xBB\xBF<r>\r\n\tx\r\n</r>\r\n"},
        {empty.get(), 8, std::string("BXML\x01\x01\x00\x01r\x00\x01\x00", 12)},
        {empty.get(), 15, std::string("BXML\x01\x01\x00\x01r\x00\x01\x00", 12)},
    };
    for (const Case& c : kCases) EXPECT_EQ(SaveXmlText(c.root, c.flags), c.expected) << c.flags;
}

// Text takes one of two forms. With a line feed in it, it goes into a CDATA section, unless it
// also holds something the section could not give back: a carriage return, a form feed, a lone
// surrogate or "]]>". Otherwise it is written plainly with references.
TEST(SaveXmlTest, TextIsEscapedSoThatTheReaderGivesItBack) {
    struct Case {
        std::u16string text;
        std::string written;
    };
    // A space is escaped at either end of the text or after a space written literally. In u"a   b"
    // the first space is literal, the second becomes "&#32;" and the third, now following a
    // reference, is literal again. ">" is escaped only where it completes "]]>". A lone surrogate
    // becomes a decimal reference (0xD800 is 55296), while a proper pair becomes four UTF-8 bytes.
    const Case kCases[] = {
        {u"a b", "a b"},
        {u"a ", "a&#32;"},
        {u"  a", "&#32; a"},
        {u"a  b", "a &#32;b"},
        {u"a   b", "a &#32; b"},
        {u" ", "&#32;"},
        {u"x\ny", "<![CDATA[x\r\ny]]>"},
        {u"\t<&>\n", "<![CDATA[\t<&>\r\n]]>"},
        {u"x\r\ny", "x&#13;&#10;y"},
        {u"x\fy\n", "x&#12;y&#10;"},
        {u"a]]>b\n", "a]]&gt;b&#10;"},
        {u"]]>", "]]&gt;"},
        {u"]]]>]>] ]>", "]]]&gt;]>] ]>"},
        {u"x]]>]]>", "x]]&gt;]]&gt;"},
        {u"\t", "&#9;"},
        {u"<&>\"'", "&lt;&amp;>\"'"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {std::u16string(1, u'\xD800'), "&#55296;"},
        {std::u16string(1, u'\xDC00') + u"a", "&#56320;a"},
        {u"\n" + std::u16string(1, u'\xD800'), "&#10;&#55296;"},
        {u"\uFFFE\uFFFF", "&#65534;&#65535;"},
        {std::u16string(1, u'\0'), "&#0;"},
    };
    for (const Case& c : kCases) {
        XmlTree root = WithText(c.text);
        EXPECT_EQ(SaveXmlText(root.get(), XML_SAVE_NO_DECLARATION), "<r>" + c.written + "</r>\r\n")
            << test_support::DescribeText(c.text);
        // What the reader makes of it.
        const XmlTree back = Parse(SaveXmlText(root.get(), XML_SAVE_NO_DECLARATION));
        // The "\r\n" inside a CDATA section must come back as the single '\n' of the source, which
        // XML line end handling provides. A real '\r' survives only because it was written as
        // "&#13;".
        EXPECT_EQ(back->Text[0], c.text) << test_support::DescribeText(c.text);
    }
}

// Attributes are set in the order z, a, m and come out by name. Values have no CDATA form, so a
// line feed is always "&#10;", and the double quote that delimits the value is escaped while the
// apostrophe is not.
TEST(SaveXmlTest, AttributeValuesAreAlwaysEscapedAndSorted) {
    XmlTree root = MakeXmlTree(new XmlTag("r"));
    root->SetAttribute("z", u"say \"hi\"\n");
    root->SetAttribute("a", u" x ");
    root->SetAttribute("m", u"'<&>'");
    EXPECT_EQ(SaveXmlText(root.get(), XML_SAVE_NO_DECLARATION),
              "<r a=\"&#32;x&#32;\" m=\"'&lt;&amp;>'\" z=\"say &quot;hi&quot;&#10;\"/>\r\n");
    const XmlTree back = Parse(SaveXmlText(root.get(), XML_SAVE_NO_DECLARATION));
    EXPECT_EQ(back->Attributes, root->Attributes);
}

// "]]>" may stand in attribute values but never in content, whatever form the text takes.
TEST(SaveXmlTest, TextHoldingTheEndOfACDataSectionStaysWellFormed) {
    // The samples cover both text forms: alone, between letters, with a line feed that would
    // otherwise choose CDATA, with overlapping brackets, with outer spaces, and after a carriage
    // return.
    for (const std::u16string& text :
         {std::u16string(u"]]>"), std::u16string(u"pass]]>word"), std::u16string(u"a]]>b\n"),
          std::u16string(u"]]]]>>"), std::u16string(u" ]]> "), std::u16string(u"x\r]]>\n")}) {
        XmlTree root = WithText(text);
        // The same text stands before, inside and after this child and in its attribute, so that
        // every position is checked in one document.
        XmlTag* child = Append(root.get(), "c", text);
        child->SetAttribute("a", text);
        Append(root.get(), "d");
        root->Text[1] = text;
        const std::string written = SaveXmlText(root.get(), XML_SAVE_INDENT | XML_SAVE_BOM);
        EXPECT_EQ(test_support::XmlWellFormednessFault(written), "")
            << test_support::DescribeText(text) << "\n"
            << written;
        const XmlTree back = Parse(written);
        // Only the child's text is compared directly, as it has no element beside it. The root's
        // pieces touch children, where indentation adds whitespace; they are covered by the second
        // save, which must repeat the first byte for byte.
        EXPECT_EQ(back->Children[0]->Text[0], text) << test_support::DescribeText(text);
        EXPECT_EQ(back->Children[0]->GetAttribute("a", u""), text);
        EXPECT_EQ(SaveXmlText(back.get(), XML_SAVE_INDENT | XML_SAVE_BOM), written);
    }
}

// An element named "!--" is written as a comment from its text alone; its attributes and children
// are dropped. XML forbids "--" inside a comment, so a zero width space goes between adjacent
// dashes: "a---b" gets two. References mean nothing there, so the lone surrogate becomes U+FFFD
// instead of "&#55296;".
TEST(SaveXmlTest, CommentElementsAreWrittenWithoutDoubleDashes) {
    XmlTree root = MakeXmlTree(new XmlTag("r"));
    XmlTag* comment = Append(root.get(), "!--", u"a---b\nc " + std::u16string(1, u'\xD800'));
    comment->SetAttribute("ignored", u"1");
    Append(comment, "ignored");
    Append(root.get(), "!--", u"-x-");
    EXPECT_EQ(SaveXmlText(root.get(), XML_SAVE_INDENT | XML_SAVE_NO_DECLARATION),
              "<r>\r\n"
              "\t<!-- a-\xE2\x80\x8B-\xE2\x80\x8B-b\r\nc \xEF\xBF\xBD -->\r\n"
              "\t<!-- -x- -->\r\n"
              "</r>\r\n");
    // The reader skips comments.
    EXPECT_EQ(DescribeTree(Parse(SaveXmlText(root.get(), 3)).get()), "r[\"\"]");
}

// A space beside a child is written as a line break even in the compact form. The reader turns
// such a break, with any indentation after it, back into one space, so both layouts restore "t "
// and " u".
TEST(SaveXmlTest, SpacesNextToChildrenBecomeLineBreaks) {
    XmlTree root = MakeXmlTree(new XmlTag("r"));
    root->Text[0] = u"t ";
    Append(root.get(), "c");
    root->Text[1] = u" u";
    EXPECT_EQ(SaveXmlText(root.get(), XML_SAVE_INDENT | XML_SAVE_NO_DECLARATION),
              "<r>\r\n\tt\r\n\t<c />\r\n\tu\r\n</r>\r\n");
    EXPECT_EQ(SaveXmlText(root.get(), XML_SAVE_NO_DECLARATION), "<r>t\r\n<c/>\r\nu</r>\r\n");
    for (uint32_t flags : {0u, 1u}) {
        const XmlTree back = Parse(SaveXmlText(root.get(), flags | XML_SAVE_NO_DECLARATION));
        EXPECT_EQ(DescribeTree(back.get()), "r[\"t \" c[\"\"] \" u\"]") << flags;
    }
}

// The declaration alone is longer than 20 bytes, so the output fills up before the root is
// reached. The bytes that fit are kept, and the flush is still made once after the failure.
TEST(SaveXmlTest, WriteFailureIsLeftInTheStickyError) {
    XmlTree root = Parse("<r><a>x</a><b>y</b></r>");
    test_support::RecordingOutput output(20);
    SaveXml(root.get(), output, XML_SAVE_INDENT);
    EXPECT_EQ(output.error.GetCode(), kFileErrorDiskFull);
    EXPECT_EQ(output.data().size(), 20u);
    EXPECT_EQ(output.flushes(), 1u);
}

// A document of many elements, and the bytes it must give.
struct LargeDocument {
    XmlTree root;
    std::string text;
};

// Builds the tree and its expected indented text side by side, so the expectation does not depend
// on the code under test. Digits are ASCII, which makes copying them char by char into UTF-16
// correct.
LargeDocument MakeLargeDocument(int children) {
    LargeDocument document{MakeXmlTree(new XmlTag("r")), kHead + "<r>\r\n"};
    for (int i = 0; i < children; ++i) {
        const std::string n = std::to_string(i);
        XmlTag* child =
            Append(document.root.get(), "c", u"text " + std::u16string(n.begin(), n.end()));
        child->SetAttribute("i", std::u16string(n.begin(), n.end()));
        document.text += "\t<c i=\"" + n + "\">text " + n + "</c>\r\n";
    }
    document.text += "</r>\r\n";
    return document;
}

// The document reaches the file in a few large writes, in order.
TEST(SaveXmlTest, LargeDocumentIsWrittenInBlocks) {
    const LargeDocument document = MakeLargeDocument(20000);
    test_support::RecordingOutput output;
    SaveXml(document.root.get(), output, XML_SAVE_INDENT | XML_SAVE_BOM);
    EXPECT_EQ(output.data(), document.text);
    EXPECT_FALSE(output.error.Failed());
    EXPECT_GE(output.writes(), 2u);
    // With 20000 children the text is 577835 bytes, and 577835 / 32768 + 1 allows at most 18
    // writes. One write per element would fail here.
    EXPECT_LE(output.writes(), document.text.size() / 32768 + 1);
    EXPECT_EQ(output.flushes(), 1u);
}

// A write that fails inside the document, at a block's edge or in a block, is reported by
// the file's sticky error; the file holds what came before it.
TEST(SaveXmlTest, WriteFailureInALargeDocumentIsLeftInTheStickyError) {
    const LargeDocument document = MakeLargeDocument(20000);
    // 0 and 1 fail at the very start, 65536 and 65537 lie on and just past 64 KiB, and the last
    // two fall further in.
    for (uint64_t capacity : {0u, 1u, 65536u, 65537u, 100000u, 500000u}) {
        // Were the document to fit, no write would fail and the checks below would test nothing.
        ASSERT_LT(capacity, document.text.size());
        test_support::RecordingOutput output(capacity);
        SaveXml(document.root.get(), output, XML_SAVE_INDENT | XML_SAVE_BOM);
        EXPECT_EQ(output.error.GetCode(), kFileErrorDiskFull) << capacity;
        // An exact prefix shows that no later block is written after the failed one.
        EXPECT_EQ(output.data(), document.text.substr(0, capacity)) << capacity;
        EXPECT_EQ(output.flushes(), 1u);
    }
}

// The same through the POSIX file layer, on a device that is always full.
TEST(SaveXmlTest, FullDiskThroughThePosixFileLayer) {
    // On Linux, writes to /dev/full fail with ENOSPC, which the file layer must report as the same
    // code that the recording output uses.
    const LargeDocument document = MakeLargeDocument(20000);
    std::unique_ptr<rio_dir> dev = test_support::OpenRealDir("/dev");
    std::unique_ptr<rio_file> full(dev->OpenO(u"full", false));
    ASSERT_NE(full, nullptr);
    SaveXml(document.root.get(), *full, XML_SAVE_INDENT | XML_SAVE_BOM);
    EXPECT_EQ(full->error.GetCode(), kFileErrorDiskFull);
}

// Documents that a written, read back and written again give the same bytes.
const char* const kFixtures[] = {
    "<r/>",
    "<r>x</r>",
    "<r><a>x</a><b/><c n=\"1\"><d>y</d></c></r>",
    "<r>t <c/> u</r>",
    "<r>lead<c/>mid<d/>tail</r>",
    "<r>&#32;lead <c/> &#32;mid&#32; <d>&#32;</d>&#32;</r>",
    "<r><a/>\n<b/>\n</r>",
    "<r><c/>&#32;</r>",
    "<r>line one\nline two<c>\n</c><![CDATA[a\r\nb]]> tail</r>",
    "<r>x]]&gt;y\nz &#13; <c>&#12;</c></r>",
    "<r a=\"&#32;x  y&#32;\" b=\"&quot;&lt;&amp;&#10;\"><c z=\"1\" a=\"2\"/></r>",
    "<r>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 &#xD800; &#xFFFE;</r>",
    "<registry><key name=\"Software\"><key name=\"Veltran\"><value name=\"Path\" "
    "type=\"string\">/opt/veltran</value><value name=\"Count\" type=\"dword\">5</value>"
    "</key></key></registry>",
    "<install><feature id=\"agent\" name=\"Backup agent\"><package name=\"veltran-agent\"/>"
    "<description>The agent.\nSecond line.</description></feature></install>",
};

TEST(SaveXmlTest, WriteReadWriteGivesTheSameBytes) {
    for (const char* fixture : kFixtures) {
        const XmlTree tree = Parse(fixture);
        // Bit 8 is left out, so each save here is in the text form.
        for (uint32_t flags : {3u, 1u, 7u, 0u, 2u}) {
            const std::string first = SaveXmlText(tree.get(), flags);
            const test_support::LoadResult back = LoadXmlText(first);
            ASSERT_TRUE(back.ok) << fixture << " flags " << flags << "\n" << first;
            // Compared with the first save, not the fixture, whose spelling may differ: "<b/>" in
            // a fixture becomes "<b />" when indented.
            EXPECT_EQ(SaveXmlText(back.root.get(), flags), first) << fixture << " flags " << flags;
        }
    }
}

}  // namespace
}  // namespace Common
