/*
 * Builds BXML documents byte by byte and checks the binary reader and writer against them. Version
 * 1 is both written and read here, version 2 only read. Load returns the result, the tree, the
 * input's error and the position together, and DescribeTree turns trees into strings that can be
 * compared. Damaged documents must fail with an error that names the reader's function and source
 * line, so the expected line numbers have to follow edits to that source. An AssertCapture has to
 * exist before the call whose reports it collects.
 */
#include "core/xml/binary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/xml/simple_reader.h"
#include "core/xml/xml.h"
#include "tests/support/assert_capture.h"
#include "tests/support/error_expect.h"
#include "tests/support/test_files.h"
#include "tests/support/xml_trees.h"

namespace Common {
namespace {

using test_support::DescribeTree;
using test_support::MakeXmlTree;
using test_support::SaveXmlText;
using test_support::XmlTree;

constexpr char kReader[] = "core/xml/simple_reader";

// Pieces of hand-made documents.
std::string Varint(uint32_t value) {
    std::string bytes;
    // The lowest seven bits go first, and the high bit marks that more bytes follow. For 300 the
    // first byte is 0x2C with the high bit, 0xAC, and 300 >> 7 leaves 0x02. Testing at the end of
    // the loop gives 0 its one byte.
    do {
        unsigned char byte = value & 0x7F;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        bytes += static_cast<char>(byte);
    } while (value != 0);
    return bytes;
}
std::string Str(const std::string& utf8) { return Varint(utf8.size()) + utf8; }
// The first use of a name carries its number and its text; later uses are the bare number. Version
// 1 documents count from 0. Version 2 documents count from 1, because there a 0 in place of a name
// ends a list.
std::string Def(uint32_t number, const std::string& name) { return Varint(number) + Str(name); }
std::string Byte(unsigned value) { return std::string(1, static_cast<char>(value)); }
// The explicit length of 6 matters for kV2: its last byte is zero, and without a length the string
// would end before it.
const std::string kV1 = std::string("BXML\x01\x01", 6);
const std::string kV2 = std::string("BXML\x02\x00", 6);
// Version 2 items: lengths doubled, the low bit set for 8-bit text.
std::string Utf8Item(const std::string& utf8) { return Varint(utf8.size() * 2) + utf8; }
// The seven bytes of "skipped" give 7 * 2 + 1 = 15 as the length.
std::string NarrowItem(const std::string& bytes) { return Varint(bytes.size() * 2 + 1) + bytes; }

// The root is kept after a failed load too, so tests can look at the part of the tree that was
// built.
struct Loaded {
    bool ok;
    XmlTree root;
    Error error;
    int32_t line, column;
};

// The root starts as null, so a tree found here afterwards was built by this load.
Loaded Load(const std::string& bytes) {
    test_support::ChunkedInput input(bytes);
    XmlTag* root = nullptr;
    int32_t line = 0, column = 0;
    const bool ok = LoadXml(root, input, line, column);
    return {ok, MakeXmlTree(root), input.error, line, column};
}

// Gathers what is easily lost on a round trip: attributes out of order, two-byte and four-byte
// characters, text between children, an empty attribute value and a lone surrogate.
XmlTree SampleTree() {
    test_support::LoadResult loaded = test_support::LoadXmlText(
        "<root b='2' a='\xC3\xA9\xF0\x9F\x98\x80'>lead <item id='1'>one</item> mid "
        "<item id='2'><sub/>x<sub k=''/></item>tail&#xD800;</root>");
    EXPECT_TRUE(loaded.ok);
    // A member of a local object is not moved implicitly on return, so the move has to be spelled
    // out.
    return std::move(loaded.root);
}

TEST(BinaryXmlTest, TreeSurvivesWriteAndRead) {
    const XmlTree tree = SampleTree();
    const Loaded back = Load(SaveXmlText(tree.get(), XML_SAVE_BINARY));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(DescribeTree(back.root.get()), DescribeTree(tree.get()));
    // A binary document does not advance the position; it stays at 1:1 however much was read.
    EXPECT_EQ(back.line, 1);
    EXPECT_EQ(back.column, 1);
}

// An element is its name, a one-byte attribute count, the attributes, the number of text pieces
// and the first piece; then each child is followed by the next piece. Elements and attributes
// share one numbering, so "r" is 0 and "a" is 1, and the child refers to both by bare number. The
// last two empty strings are the child's only text and the root's text after the child.
TEST(BinaryXmlTest, VersionOneLayoutNumbersNamesInOrderOfFirstUse) {
    XmlTree root = MakeXmlTree(new XmlTag("r"));
    root->SetAttribute("a", u"1");
    root->Text[0] = std::u16string(u"x");  // a temporary: GCC 12 warns wrongly on the literal
    XmlTag* child = new XmlTag("r");
    child->SetAttribute("a", u"\u00E9");
    root->InsertChildAtText(root->Text.end(), child);
    EXPECT_EQ(SaveXmlText(root.get(), XML_SAVE_BINARY),
              kV1 + Def(0, "r") + Byte(1) + Def(1, "a") + Str("1") + Varint(2) + Str("x") +
                  Varint(0) + Byte(1) + Varint(1) + Str("\xC3\xA9") + Varint(1) + Str("") +
                  Str(""));
}

TEST(BinaryXmlTest, VarintsUseSevenBitGroups) {
    struct Case {
        uint32_t value;
        std::string bytes;
    };
    const Case kCases[] = {{0, Byte(0)},
                           {127, Byte(0x7F)},
                           {128, Byte(0x80) + Byte(0x01)},
                           {300, Byte(0xAC) + Byte(0x02)},
                           {0xFFFFFFFF, "\xFF\xFF\xFF\xFF\x0F"}};
    for (const Case& c : kCases) {
        EXPECT_EQ(Varint(c.value), c.bytes);
        // A string of that length is written with that count (small values only).
        if (c.value <= 300) {
            XmlTree root = MakeXmlTree(new XmlTag("r"));
            root->Text[0] = std::u16string(c.value, u'z');
            const std::string written = SaveXmlText(root.get(), XML_SAVE_BINARY);
            // The count stands 5 bytes after the header: three for the definition of "r" (number,
            // length, letter), one for the attribute count and one for the number of texts.
            EXPECT_EQ(written.substr(kV1.size() + 5, c.bytes.size()), c.bytes) << c.value;
        }
        // The reader takes the largest value too, here as the number of a name.
        const Loaded loaded = Load(kV1 + c.bytes + Str("n") + Byte(0) + Varint(1) + Str("t"));
        EXPECT_TRUE(loaded.ok) << c.value;
        EXPECT_EQ(DescribeTree(loaded.root.get()), "n[\"t\"]");
    }
}

TEST(BinaryXmlTest, StringsEndAtTheirFirstZeroUnit) {
    XmlTree root = MakeXmlTree(new XmlTag("r"));
    // The length of 5 keeps the zero and "cd" in the piece; the writer then stops at the zero and
    // stores a count of 2.
    root->Text[0] = std::u16string(u"ab\0cd", 5);
    EXPECT_EQ(SaveXmlText(root.get(), XML_SAVE_BINARY),
              kV1 + Def(0, "r") + Byte(0) + Varint(1) + Str("ab"));
}

// The second entry names attribute 1 again by number. Its value is read past but not stored,
// otherwise the text count after it would be misread.
TEST(BinaryXmlTest, FirstValueOfARepeatedAttributeStays) {
    const Loaded loaded = Load(kV1 + Def(0, "r") + Byte(2) + Def(1, "a") + Str("first") +
                               Varint(1) + Str("second") + Varint(1) + Str(""));
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(DescribeTree(loaded.root.get()), "r{a=\"first\"}[\"\"]");
}

// Version 2 has no counts: a 0 ends the attributes, and another ends the children. The second
// child refers to names 3 and 2 by number. The 8-bit item between the two children is read past
// and leaves an empty piece, so the texts around them still line up.
TEST(BinaryXmlTest, VersionTwoIsRead) {
    const std::string document =
        kV2 + Def(1, "r") + Def(2, "a") + Utf8Item("\xC3\xA9") + Varint(0) +  // end of attributes
        Utf8Item("lead") + Def(3, "c") + Varint(0) + Utf8Item("") +
        Varint(0) +  // c has no children
        NarrowItem("skipped") + Varint(3) + Varint(2) + Utf8Item("v") + Varint(0) + Utf8Item("in") +
        Varint(0) + Utf8Item("tail") + Varint(0);
    const Loaded loaded = Load(document);
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(DescribeTree(loaded.root.get()),
              "r{a=\"\\u00E9\"}[\"lead\" c[\"\"] \"\" c{a=\"v\"}[\"in\"] \"tail\"]");
    EXPECT_EQ(loaded.line, 1);
    EXPECT_EQ(loaded.column, 1);
}

// A 0 where the root's name belongs means there is no root, which counts as success with a null
// tree.
TEST(BinaryXmlTest, VersionTwoWithoutARootLoadsNothing) {
    const Loaded loaded = Load(kV2 + Varint(0));
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.root, nullptr);
}

// A length of 5 has the low bit set, which marks 8-bit text. For an attribute this is reported,
// yet the 5 / 2 = 2 bytes are still taken as the value "xy".
TEST(BinaryXmlTest, VersionTwoOddAttributeLengthIsReported) {
    test_support::AssertCapture capture;
    const Loaded loaded = Load(kV2 + Def(1, "r") + Def(2, "a") + Varint(5) + "xy" + Varint(0) +
                               Utf8Item("") + Varint(0));
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(DescribeTree(loaded.root.get()), "r{a=\"xy\"}[\"\"]");
    EXPECT_EQ(capture.Reports(), std::vector<std::string>{test_support::AssertReport(
                                     "(textLength & 1) == 0", kReader, 194)});
}

// Covers a version above the known ones, one below, and a document that ends before its version
// bytes. In each case no root is created.
TEST(BinaryXmlTest, UnknownVersionFailsAtOnce) {
    for (const std::string& document : {std::string("BXML\x03\x01", 6) + Def(0, "r"),
                                        std::string("BXML\x00\x01", 6), std::string("BXML")}) {
        const Loaded loaded = Load(document);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.root, nullptr);
    }
}

TEST(BinaryXmlTest, TruncatedDocumentKeepsThePartReadAndClosesItsElements) {
    test_support::AssertCapture capture;
    // Three texts promise two children. The document stops right after the second child's name,
    // where its attribute count should follow. That child still appears with an empty text, and
    // the root gets its closing piece, so each element keeps one text more than it has children.
    const std::string document = kV1 + Def(0, "r") + Byte(0) + Varint(3) + Str("a") + Def(1, "c") +
                                 Byte(0) + Varint(1) + Str("x") + Str("b") + Varint(1);
    const Loaded loaded = Load(document);
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.error.GetCode(), kFileErrorEndOfFile);
    EXPECT_EQ(DescribeTree(loaded.root.get()), "r[\"a\" c[\"x\"] \"b\" c[\"\"] \"\"]");
    EXPECT_TRUE(capture.Reports().empty());
    // Every shorter prefix fails too, without reports.
    for (size_t length = kV1.size(); length < document.size(); ++length)
        EXPECT_FALSE(Load(document.substr(0, length)).ok) << length;
    EXPECT_TRUE(capture.Reports().empty());
}

TEST(BinaryXmlTest, DamagedCountsAndLengthsFailAsCorrupted) {
    struct Case {
        const char* what;
        std::string document;
        const char* function;
        int32_t line;
    };
    // Lengths are checked against what is left of the input: 9 is refused with three bytes
    // remaining, and 0xFFFFFFFE in version 2 halves to 0x7FFFFFFF with two remaining. A varint may
    // take five bytes, whose 35 bits already cover a uint32_t; a sixth is refused.
    const Case kCases[] = {
        {"text count 0", kV1 + Def(0, "r") + Byte(0) + Varint(0) + Str("x"), "ParseElement", 136},
        {"string longer than the rest", kV1 + Def(0, "r") + Byte(0) + Varint(1) + Varint(9) + "abc",
         "ReadBytes", 78},
        {"huge string length", kV1 + Def(0, "r") + Byte(0) + Varint(1) + Varint(0xFFFFFFFF) + "abc",
         "ReadBytes", 78},
        {"huge name length", kV1 + Varint(0) + Varint(0xFFFFFFF0) + "r", "ReadBytes", 78},
        {"huge version 2 text item", kV2 + Def(1, "r") + Varint(0) + Varint(0xFFFFFFFE) + "ab",
         "ReadBytes", 78},
        {"six-byte varint", kV1 + "\x80\x80\x80\x80\x80\x01" + Str("r"), "ReadVarint", 61},
        {"six-byte text count", kV1 + Def(0, "r") + Byte(0) + "\xFF\xFF\xFF\xFF\xFF\x7F",
         "ReadVarint", 61},
    };
    for (const Case& c : kCases) {
        test_support::AssertCapture capture;
        const Loaded loaded = Load(c.document);
        EXPECT_FALSE(loaded.ok) << c.what;
        EXPECT_TRUE(test_support::ErrorIs(loaded.error,
                                          {kFileErrorCorrupted, 2216, kReader, c.function, c.line}))
            << c.what;
        // Only the text count of 0 also raises an assertion, one line before the error it returns.
        // The other damage must fail silently.
        const std::vector<std::string> expected =
            c.line == 136
                ? std::vector<std::string>{test_support::AssertReport("textCount", kReader, 135)}
                : std::vector<std::string>{};
        EXPECT_EQ(capture.Reports(), expected) << c.what;
    }
}

// A root whose `children` children (version 1) all refer to the root's name.
std::string ManyReferencesV1(const std::string& name, uint32_t children) {
    std::string document = kV1 + Def(0, name) + Byte(0) + Varint(children + 1) + Str("");
    // Each child costs five bytes: name number, attribute count, text count, its empty text and
    // the parent's empty text after it. So 60000 children take 300 KB, however long the name they
    // share.
    for (uint32_t i = 0; i < children; ++i)
        document += Varint(0) + Byte(0) + Varint(1) + Str("") + Str("");
    return document;
}

// A root with `count` attributes of one name (version 2).
std::string ManyReferencesV2(const std::string& name, uint32_t count) {
    std::string document = kV2 + Def(1, "r") + Def(2, name) + Utf8Item("");
    // Starts at 1 because the first attribute was written with the definition of the name. Each
    // further one takes two bytes.
    for (uint32_t i = 1; i < count; ++i) document += Varint(2) + Utf8Item("");
    return document + Varint(0) + Utf8Item("") + Varint(0);
}

TEST(BinaryXmlTest, NamesHandedOutByReferenceStayTiedToTheDocumentSize) {
    // 360 KB that would otherwise build 3.6 GB of element names.
    const std::string long_name(60000, 'n');
    const Loaded amplified = Load(ManyReferencesV1(long_name, 60000));
    EXPECT_FALSE(amplified.ok);
    EXPECT_TRUE(test_support::ErrorIs(amplified.error,
                                      {kFileErrorCorrupted, 2216, kReader, "ReadName", 92}));
    ASSERT_NE(amplified.root, nullptr);
    // Seventy names of 60000 bytes are 4.2 MB, which bounds what the reader may build before it
    // gives up. The partial tree is still handed back.
    EXPECT_LE(amplified.root->Children.size(), 70u);
    const Loaded attributes = Load(ManyReferencesV2(long_name, 60000));
    EXPECT_FALSE(attributes.ok);
    EXPECT_TRUE(test_support::ErrorIs(attributes.error,
                                      {kFileErrorCorrupted, 2216, kReader, "ReadName", 92}));

    // Names of real documents are referred to far below the budget.
    const Loaded ordinary = Load(ManyReferencesV1(std::string(200, 'e'), 20000));
    // Here 20000 references to a 200-byte name add up to 4 MB from a document of about 100 KB, and
    // that must still load.
    EXPECT_TRUE(ordinary.ok);
    ASSERT_NE(ordinary.root, nullptr);
    EXPECT_EQ(ordinary.root->Children.size(), 20000u);
    EXPECT_TRUE(Load(ManyReferencesV2(std::string(100, 'a'), 20000)).ok);
}

// An element has one child fewer than it has texts, so a count of 0 fits no element. Were it
// reduced by one in unsigned arithmetic, it would become a huge number of children.
TEST(BinaryXmlTest, TextCountZeroBuildsNoChildren) {
    test_support::AssertCapture capture;
    // After the bad count comes what would be a child: it must not be read.
    const Loaded loaded = Load(kV1 + Def(0, "r") + Byte(0) + Varint(0) + Str("") + Def(1, "c") +
                               Byte(0) + Varint(1) + Str(""));
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(DescribeTree(loaded.root.get()), "r[\"\"]");
}

// Each outer element announces two texts, hence one child, and the final 0 is that child's name.
// The innermost has one text. The last loop supplies the second text of each of the depth - 1
// outer elements; version 1 has no end marks.
std::string NestedV1(int depth) {
    std::string document = kV1 + Def(0, "e");
    for (int i = 1; i < depth; ++i) document += Byte(0) + Varint(2) + Str("") + Varint(0);
    document += Byte(0) + Varint(1) + Str("");
    for (int i = 1; i < depth; ++i) document += Str("");
    return document;
}

// Here the trailing 1 is the child's name. After the innermost element, each outer one needs its
// text after the child and a 0 to end its children.
std::string NestedV2(int depth) {
    std::string document = kV2 + Def(1, "e");
    for (int i = 1; i < depth; ++i) document += Varint(0) + Utf8Item("") + Varint(1);
    document += Varint(0) + Utf8Item("") + Varint(0);
    for (int i = 1; i < depth; ++i) document += Utf8Item("") + Varint(0);
    return document;
}

// The limit counts the root, and both versions run into the same check in ParseElement.
TEST(BinaryXmlTest, NestingIsLimitedTo1024Elements) {
    for (auto nested : {NestedV1, NestedV2}) {
        const Loaded deep = Load(nested(1024));
        EXPECT_TRUE(deep.ok);
        const Loaded deeper = Load(nested(1025));
        EXPECT_FALSE(deeper.ok);
        EXPECT_TRUE(test_support::ErrorIs(
            deeper.error, {kFileErrorCorrupted, 2216, kReader, "ParseElement", 112}));
    }
}

// The attribute count is a single byte in version 1, so 255 is the most it can hold. The crowded
// element is a child, which shows that a failure below the root reaches the caller. The output is
// flushed once whether or not writing succeeds.
TEST(BinaryXmlTest, MoreThan255AttributesCannotBeWritten) {
    for (int count : {255, 256}) {
        XmlTree root = MakeXmlTree(new XmlTag("r"));
        XmlTag* child = new XmlTag("c");
        root->InsertChildAtText(root->Text.end(), child);
        for (int i = 0; i < count; ++i) child->SetAttribute("a" + std::to_string(i), u"v");
        test_support::RecordingOutput output;
        SaveXml(root.get(), output, XML_SAVE_BINARY);
        EXPECT_EQ(output.flushes(), 1u);
        if (count == 255) {
            EXPECT_FALSE(output.error.Failed());
            const Loaded back = Load(output.data());
            ASSERT_TRUE(back.ok);
            EXPECT_EQ(back.root->Children[0]->Attributes.size(), 255u);
        } else {
            EXPECT_TRUE(test_support::ErrorIs(
                output.error,
                {kFileErrorNotSupported, 2275, "core/xml/binary", "WriteBinaryElement", 131}));
            EXPECT_FALSE(WriteBinaryXml(*root, output));
        }
    }
}

TEST(BinaryXmlTest, ShortWriteIsAFullDisk) {
    const XmlTree tree = SampleTree();
    // Nine bytes hold the six of the header, then the number, the length and the first letter of
    // "root", so the output fills up in the middle of a name.
    test_support::RecordingOutput output(9);
    EXPECT_FALSE(WriteBinaryXml(*tree, output));
    EXPECT_EQ(output.error.GetCode(), kFileErrorDiskFull);
    EXPECT_EQ(output.data().size(), 9u);
}

TEST(BinaryXmlTest, BrokenPieceInvariantIsReportedAndStillWritesAReadableDocument) {
    test_support::AssertCapture capture;
    XmlTree root = MakeXmlTree(new XmlTag("r"));
    root->InsertChildAtText(root->Text.end(), new XmlTag("c"));
    // Leaves one text beside one child, where there should be two. The writer reports this and
    // stores an empty piece for the one that is gone, so the document can be read back.
    root->Text.pop_back();
    const Loaded back = Load(SaveXmlText(root.get(), XML_SAVE_BINARY));
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(DescribeTree(back.root.get()), "r[\"\" c[\"\"] \"\"]");
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{test_support::AssertReport(
                  "tag->Text.size() == (tag->Children.size() + 1)", "core/xml/binary", 155)});
}

// The callbacks of the tree builder, driven directly.
TEST(BinaryReaderTest, CallbacksBuildTheTreeAndReportMisuse) {
    test_support::AssertCapture capture;
    XmlTag* root = new XmlTag("old");
    {
        binary_reader reader(root);
        reader.StartDocument();
        // No element is open yet, so the attribute and the text after it are each reported and
        // dropped.
        reader.Attribute("lost", u"1");
        reader.TextPiece(u"lost");
        reader.StartElement("r");
        EXPECT_EQ(root->Name, "r");  // the old tree is replaced
        reader.TextPiece(u"a");
        reader.StartElement("c");
        reader.EndElement();
        // The child is closed by now, so this becomes the root's piece after it.
        reader.TextPiece(u"b");
        // Leaves no trace in the tree and raises no report.
        reader.NarrowText("ignored");
        // Ending early is reported, but the tree stays as it is and remains the test's to delete.
        reader.EndDocument();  // r is still open
    }
    EXPECT_EQ(DescribeTree(root), "r[\"a\" c[\"\"] \"b\"]");
    DeleteXmlTag(root);
    const char kBinary[] = "core/xml/binary";
    EXPECT_EQ(
        capture.Reports(),
        (std::vector<std::string>{test_support::AssertReport("tagStack.size()", kBinary, 315),
                                  test_support::AssertReport("tagStack.size()", kBinary, 321),
                                  test_support::AssertReport("!tagStack.size()", kBinary, 296)}));
}

}  // namespace
}  // namespace Common
