/*
 * Loads small XML texts and compares the resulting tree, or for faulty input the line and column
 * where reading stopped. Tables of input and expected tree go through ExpectTrees; in the expected
 * strings attributes stand in braces sorted by name, and texts and children in brackets, with a
 * text on either side of each child. Most cases use Load, which repeats the document in small
 * chunks, while the large ones call LoadXmlText directly. Lines and columns count from 1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/file/memfile.h"
#include "core/xml/xml.h"
#include "tests/support/test_files.h"
#include "tests/support/xml_trees.h"

namespace Common {
namespace {

using test_support::DescribeTree;
using test_support::LoadResult;
using test_support::LoadXmlText;

// Loads in one read, and again a byte and a few bytes at a time, which must not change
// anything: tokens then cross every possible block boundary.
LoadResult Load(const std::string& bytes) {
    // The result of the single read is the reference. Failed loads are compared as well, including
    // their partial trees and positions.
    LoadResult whole = LoadXmlText(bytes);
    for (uint64_t chunk : {1, 3}) {
        const LoadResult pieces = LoadXmlText(bytes, chunk);
        EXPECT_EQ(pieces.ok, whole.ok) << "chunk " << chunk;
        EXPECT_EQ(DescribeTree(pieces.root.get()), DescribeTree(whole.root.get()));
        EXPECT_EQ(pieces.line, whole.line);
        EXPECT_EQ(pieces.column, whole.column);
    }
    return whole;
}

// Inputs end at their first zero byte, so a document that contains one cannot be a row here and
// has a test of its own.
struct TreeCase {
    const char* input;
    const char* tree;
};

void ExpectTrees(const TreeCase* begin, const TreeCase* end) {
    for (const TreeCase* c = begin; c != end; ++c) {
        const LoadResult r = Load(c->input);
        EXPECT_TRUE(r.ok) << c->input << " stopped at " << r.line << ":" << r.column;
        EXPECT_EQ(DescribeTree(r.root.get()), c->tree) << c->input;
    }
}

// A run of whitespace becomes one space, and disappears right after a start tag or right before an
// end tag. Between two children it stays as a single space. A space written as &#32; is text and
// is kept. Comments and processing instructions do not split a text: the spaces on both sides of
// one collapse together, so "a <!-- c --> b" gives "a b".
TEST(LoadXmlTest, WhitespaceIsNormalisedAroundTextAndChildren) {
    const TreeCase kCases[] = {
        {"<r>  x  </r>", "r[\"x\"]"},
        {"<r>x  y</r>", "r[\"x y\"]"},
        {"<r>x\r\n\ty</r>", "r[\"x y\"]"},
        {"<r> &#32;x</r>", "r[\" x\"]"},
        {"<r>t <c/> u</r>", "r[\"t \" c[\"\"] \" u\"]"},
        {"<r><a/>\n\t<b/></r>", "r[\"\" a[\"\"] \" \" b[\"\"] \"\"]"},
        {"<r>\n  <a>x</a>\n</r>", "r[\"\" a[\"x\"] \"\"]"},
        {"<r>a\n<b/>\nc</r>", "r[\"a \" b[\"\"] \" c\"]"},
        {"<r>a <!-- c --> b</r>", "r[\"a b\"]"},
        {"<r>a<!--c-->b</r>", "r[\"ab\"]"},
        {"<r>a <?pi x?> b<?pi?></r>", "r[\"a b\"]"},
        {"<r>a <b></b> <c/></r>", "r[\"a \" b[\"\"] \" \" c[\"\"] \"\"]"},
        {"<r>&#32;&#32;</r>", "r[\"  \"]"},
        {"<r>x &amp; y</r>", "r[\"x & y\"]"},
    };
    ExpectTrees(std::begin(kCases), std::end(kCases));
}

// Spaces and tabs inside CDATA are neither collapsed nor trimmed. Only the final "]]>" closes the
// section, so the brackets before it in "a]b]]]]>" belong to the text. The section joins the text
// around it into one piece.
TEST(LoadXmlTest, CDataKeepsItsTextButDropsCarriageReturns) {
    const TreeCase kCases[] = {
        {"<r><![CDATA[x\r\ny]]></r>", "r[\"x\\u000Ay\"]"},
        {"<r><![CDATA[ a  <b> &amp; ]]></r>", "r[\" a  <b> &amp; \"]"},
        {"<r><![CDATA[a]b]]]]></r>", "r[\"a]b]]\"]"},
        {"<r>a <![CDATA[b]]> c</r>", "r[\"a b c\"]"},
        {"<r><![CDATA[\t]]></r>", "r[\"\\u0009\"]"},
        {"<r><![CDATA[]]></r>", "r[\"\"]"},
        {"<r>x<![CDATA[y]]>z</r>", "r[\"xyz\"]"},
    };
    ExpectTrees(std::begin(kCases), std::end(kCases));
}

// Values are trimmed and collapsed like text, but a referenced space does not merge with a literal
// one: "&#32; x" keeps two. Characters above U+FFFF become surrogate pairs; 1114111 is 0x10FFFF,
// the last one, and gives DBFF DFFF. References may also name zero or a lone surrogate, both of
// which are faults when they appear as raw bytes.
TEST(LoadXmlTest, AttributesAndReferences) {
    const TreeCase kCases[] = {
        {"<r a = \"x\" b='say \"hi\"'/>", "r{a=\"x\" b=\"say \\u0022hi\\u0022\"}[\"\"]"},
        {"<r a=\"  x \t\n y  \"/>", "r{a=\"x y\"}[\"\"]"},
        {"<r a=\"\"/>", "r{a=\"\"}[\"\"]"},
        {"<r a=\"&lt;&#x41;&#65;&amp;&quot;&apos;&gt;\"/>", "r{a=\"<AA&\\u0022'>\"}[\"\"]"},
        {"<r a='&#32; x'/>", "r{a=\"  x\"}[\"\"]"},
        {"<r>&#x41;&#65;&lt;</r>", "r[\"AA<\"]"},
        {"<r>&#x4a;&#x4A;&#0;</r>", "r[\"JJ\\u0000\"]"},
        {"<r>&#x1F600;&#xD800;&#1114111;</r>", "r[\"\\uD83D\\uDE00\\uD800\\uDBFF\\uDFFF\"]"},
        {"<r>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F</r>",
         "r[\"\\u00E9\\u20AC\\uD83D\\uDE00\\u007F\"]"},
        {"<a:b-c.d1 x:y='1' _z=\"2\"/>", "a:b-c.d1{_z=\"2\" x:y=\"1\"}[\"\"]"},
        {"<r></r >", "r[\"\"]"},
        {"<r\n\ta='1'\n/>", "r{a=\"1\"}[\"\"]"},
        {"<r a='1'b=\"2\"/>", "r{a=\"1\" b=\"2\"}[\"\"]"},
    };
    ExpectTrees(std::begin(kCases), std::end(kCases));
}

// The setting passes down to descendants, and "default" on a child does not turn it off. It ends
// with its element, so the sibling <d> is normalised again. Carriage returns survive under it,
// attribute values are normalised regardless, and the value "Preserve" with a capital has no
// effect.
TEST(LoadXmlTest, PreserveKeepsContentWhitespaceOfTheElementAndItsDescendants) {
    const TreeCase kCases[] = {
        {"<r xml:space=\"preserve\">  a  <c/> </r>",
         "r{xml:space=\"preserve\"}[\"  a  \" c[\"\"] \" \"]"},
        {"<r xml:space=\"preserve\">\r\n</r>\n", "r{xml:space=\"preserve\"}[\"\\u000D\\u000A\"]"},
        {"<r xml:space=\"preserve\"><c> x </c><d xml:space=\"default\"> y </d></r>",
         "r{xml:space=\"preserve\"}[\"\" c[\" x \"] \"\" d{xml:space=\"default\"}[\" y \"] \"\"]"},
        {"<r><c xml:space=\"preserve\"> x </c> <d> y </d></r>",
         "r[\"\" c{xml:space=\"preserve\"}[\" x \"] \" \" d[\"y\"] \"\"]"},
        {"<r xml:space=\"preserve\" a=\" x  y \"/>", "r{a=\"x y\" xml:space=\"preserve\"}[\"\"]"},
        {"<r xml:space=\"Preserve\"> x </r>", "r{xml:space=\"Preserve\"}[\"x\"]"},
    };
    ExpectTrees(std::begin(kCases), std::end(kCases));
}

// A byte order mark is skipped only at the very start; inside an element it is text. An unclosed
// comment is accepted after the root, though it is a fault before it.
TEST(LoadXmlTest, PrologueAndEpilogueAreSkipped) {
    const TreeCase kCases[] = {
        {"<?xml version=\"1.0\" encoding=\"latin1\"?>\r\n<!DOCTYPE r SYSTEM \"r.dtd\">\n"
         "<!-- c -->\n<r/>\n",
         "r[\"\"]"},
        {"\xEF\xBB\xBF<r>\xEF\xBB\xBF</r>", "r[\"\\uFEFF\"]"},
        {"<r/><!-- not closed", "r[\"\"]"},
        {"<r/> <?pi?> <!-- x --> ", "r[\"\"]"},
        {"<r><!-- a -- b --->x</r>", "r[\"x\"]"},
    };
    ExpectTrees(std::begin(kCases), std::end(kCases));
}

// A bad character or reference is reported at its own first byte, a wrong tag at its "<", and
// input that runs out one past its last byte. A repeated attribute is reported at the second name.
TEST(LoadXmlTest, FaultsReportWhereReadingStopped) {
    struct Case {
        const char* input;
        int32_t line;
        int32_t column;
    };
    // A byte order mark takes three columns, so the byte after it is at 4; a tab at column 1 moves
    // on to 9. In "<!DOCTYPE r [" the bracket is the 13th byte, as an internal subset is refused.
    // 1114112 is one past the last code point, and the twenty-digit number must not wrap round
    // into a valid one.
    const Case kCases[] = {
        {"", 1, 1},
        {"text<r/>", 1, 1},
        {"\x01", 1, 1},
        {"\xEF\xBB\xBF\x01", 1, 4},
        {"\t\x01", 1, 9},
        {"<r>\n\t\x01</r>", 2, 9},
        {"<r>", 1, 4},
        {"<r", 1, 3},
        {"<r><", 1, 4},
        {"</r>", 1, 1},
        {"<r></s>", 1, 4},
        {"<r></r x>", 1, 8},
        {"<r a='1' a='2'/>", 1, 10},
        {"<r a/>", 1, 5},
        {"<r a=1/>", 1, 5},
        {"<r a='<'/>", 1, 7},
        {"<r a='x", 1, 8},
        {"<r/ >", 1, 3},
        {"<r?>", 1, 3},
        {"<r>&foo;</r>", 1, 4},
        {"<r>&#X41;</r>", 1, 4},
        {"<r>&#1114112;</r>", 1, 4},
        {"<r>&#99999999999999999999;</r>", 1, 4},
        {"<r>&#;</r>", 1, 4},
        {"<r>&#x;</r>", 1, 4},
        {"<r>&#65</r>", 1, 4},
        {"<r>&amp</r>", 1, 4},
        {"<r>\x01</r>", 1, 4},
        {"<r>ab\xC3\x28</r>", 1, 6},
        {"<r>\xC0\x80</r>", 1, 4},
        {"<r>x\xED\xA0\x80</r>", 1, 5},
        {"<r>\xEF\xBF\xBE</r>", 1, 4},
        {"<r>\xEF\xBF\xBF</r>", 1, 4},
        {"<r>\xF4\x90\x80\x80</r>", 1, 4},
        {"<r>\x80</r>", 1, 4},
        {"<r>\xE2\x82</r>", 1, 4},
        {"<r a='\xFF'/>", 1, 7},
        {"<r><![CDATA[\xC3]]></r>", 1, 13},
        {"<r><![CDATA[\x01]]></r>", 1, 13},
        {"<r><![CDATA[x", 1, 14},
        {"<r><!-- \x01 --></r>", 1, 9},
        {"<!-- not closed", 1, 16},
        {"<?pi", 1, 5},
        {"<!DOCTYPE r [ <!ENTITY x 'y'> ]><r/>", 1, 13},
        {"<!DOCTYPEr><r/>", 1, 1},
        {"<!x><r/>", 1, 1},
        {"<r/><s/>", 1, 5},
        {"<r/>text", 1, 5},
        {"<r/>\x01", 1, 5},
        {"<r>\x01</r>\n", 1, 4},
    };
    for (const Case& c : kCases) {
        const LoadResult r = Load(c.input);
        EXPECT_FALSE(r.ok) << c.input;
        EXPECT_EQ(r.line, c.line) << c.input;
        EXPECT_EQ(r.column, c.column) << c.input;
    }
}

// The length of 10 is needed to carry the zero byte, which is the fifth byte.
TEST(LoadXmlTest, EmbeddedZeroByteIsAFault) {
    const LoadResult r = Load(std::string("<r>a\0b</r>", 10));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.column, 5);
}

TEST(LoadXmlTest, PartialTreeStaysWithTheCallerAndAnOldTreeIsReplaced) {
    // Both open elements are closed with the text read so far, and the root gets an empty piece
    // after its unfinished child.
    const LoadResult r = Load("<r><a>x</a><b y='1'>z");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(DescribeTree(r.root.get()), "r[\"\" a[\"x\"] \"\" b{y=\"1\"}[\"z\"] \"\"]");

    XmlTag* root = new XmlTag("old");
    test_support::ChunkedInput input("");
    int32_t line = 0, column = 0;
    EXPECT_FALSE(LoadXml(root, input, line, column));
    EXPECT_EQ(root, nullptr);  // the old tree is gone (the leak checker sees it)
}

TEST(LoadXmlTest, NestingIsLimitedTo1024Elements) {
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "<e>";
        for (int i = 0; i < depth; ++i) text += "</e>";
        return text;
    };
    // Each start tag takes three bytes, so tag number 1025 begins at column 3073.
    const LoadResult deep = LoadXmlText(nested(1024));
    EXPECT_TRUE(deep.ok);
    const LoadResult deeper = LoadXmlText(nested(1025));
    EXPECT_FALSE(deeper.ok);
    EXPECT_EQ(deeper.line, 1);
    EXPECT_EQ(deeper.column, 1024 * 3 + 1);  // the start tag that is one too deep
}

TEST(LoadXmlTest, ReadFailureOfTheInputFailsTheLoad) {
    const std::string document = "<r>x</r>";
    // The document is eight bytes long, so 8 puts the failure at its end: a complete root element
    // must not hide a read error.
    for (uint64_t fail_at : {4, 8}) {
        test_support::ChunkedInput input(document, UINT64_MAX, fail_at);
        XmlTag* root = nullptr;
        int32_t line = 0, column = 0;
        EXPECT_FALSE(LoadXml(root, input, line, column)) << fail_at;
        EXPECT_EQ(input.error.GetCode(), kFileErrorRead);
        DeleteXmlTag(root);
    }
}

TEST(LoadXmlTest, LongTokensCrossBlocks) {
    // Text, names and values longer than a read block, with multi-byte characters placed on
    // every offset of a block boundary.
    std::string text;
    std::u16string expected;
    while (text.size() < 100000) {
        // One round adds eight bytes but five UTF-16 units, as the last character needs a
        // surrogate pair. The loop ends at 100000 bytes and 62500 units.
        text += "ab\xC3\xA9\xF0\x9F\x98\x80";
        expected += u"ab\u00E9\U0001F600";
    }
    const std::string name(40000, 'n');
    const std::string document = "<" + name + " v='" + text + "'>" + text + "<!--" +
                                 std::string(70000, '-') + "-->" + "</" + name + ">";
    const LoadResult r = LoadXmlText(document);
    ASSERT_TRUE(r.ok) << r.line << ":" << r.column;
    EXPECT_EQ(r.root->Name, name);
    EXPECT_EQ(r.root->GetAttribute("v", u""), expected);
    EXPECT_EQ(r.root->Text[0], expected);
    // 4099 leaves a remainder of 3 when divided by 8, so successive chunk ends move through the
    // eight-byte pattern and cut its characters at different places.
    const LoadResult slow = LoadXmlText(document, 4099);
    ASSERT_TRUE(slow.ok);
    EXPECT_EQ(slow.root->Text[0], expected);
}

TEST(LoadXmlTest, ColumnsCountBytesAndTabsAcrossLines) {
    // Two-byte characters count two columns; a tab moves to the next multiple of 8.
    const LoadResult r = Load("<r>\n\xC3\xA9\xC3\xA9 a\tb <x></y></r>");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.line, 2);
    EXPECT_EQ(r.column, 14);
}

TEST(LoadXmlTest, ReadsFromAMemoryFile) {
    std::unique_ptr<MemoryFile> file(CreateMemoryFile());
    const std::string document = "<?xml version=\"1.0\"?>\r\n<r a='1'>\r\n\t<c>x</c>\r\n</r>\r\n";
    ::Write(*file, document.data(), document.size());
    // Writing left the file position at the end, where the load would find nothing.
    file->Rewind();
    XmlTag* root = nullptr;
    int32_t line = 0, column = 0;
    EXPECT_TRUE(LoadXml(root, *file, line, column));
    EXPECT_EQ(DescribeTree(root), "r{a=\"1\"}[\"\" c[\"x\"] \"\"]");
    // On success the position is the end of the input, here after four line breaks.
    EXPECT_EQ(line, 5);
    EXPECT_EQ(column, 1);
    EXPECT_FALSE(file->error.Failed());
    DeleteXmlTag(root);
}

}  // namespace
}  // namespace Common
