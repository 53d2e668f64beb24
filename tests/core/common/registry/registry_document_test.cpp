// The element layout of registry files: building documents, their bytes, and reading them.
#include "core/common/registry/registry_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/common/registry/registry_value.h"
#include "core/file/memfile.h"
#include "core/xml/xml.h"
#include "tests/support/faulty_file.h"
#include "tests/support/xml_trees.h"

namespace {

using Common::XmlDocument;
using Common::XmlTag;
using test_support::DescribeTree;

// Serialize gives a pair of type name and text. The text replaces the first piece of the element,
// so the element must already have one; those made by the Append functions do.
void SetValue(XmlTag& element, const Common::RegistryValue& value) {
    const auto serialized = Common::Serialize(value);
    element.SetAttribute("type", serialized.first);
    element.Text.front() = serialized.second;
}

// What the registry reads of a document: element names, the attributes, the first text piece of
// values (the line breaks of the indented form read back as text pieces between elements).
std::string RegistryView(const XmlTag& element) {
    std::string view = element.Name;
    for (const auto& attribute : element.Attributes)
        view += " " + attribute.first + "=" + test_support::DescribeText(attribute.second);
    // A value ends here with its first text piece, which must exist. For other elements the text
    // is left out and only the children are followed, so indented and plain forms of one tree give
    // the same view.
    if (element.Name == "value") return view + " " + test_support::DescribeText(element.Text[0]);
    view += " [";
    for (const XmlTag* child : element.Children) view += RegistryView(*child) + ";";
    return view + "]";
}

std::unique_ptr<Common::MemoryFile> MemoryFileWith(const std::string& bytes) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    ::Write(*file, bytes.data(), bytes.size());
    return file;
}

TEST(RegistryDocumentTest, BuildersMakeNamedElementsWithOneTextPiece) {
    XmlDocument root = Common::MakeRegistryElement(u"Global");
    EXPECT_EQ(DescribeTree(root.get()), "registry{name=\"Global\"}[\"\"]");
    XmlTag* const key = Common::AppendKeyElement(*root, u"Sub");
    XmlTag* const value = Common::AppendValueElement(*root, u"");
    EXPECT_EQ(key->Parent, root.get());
    EXPECT_EQ(value->Parent, root.get());
    // Text pieces surround the children: two children give three pieces, and every new element
    // starts with one empty piece of its own. SetValue relies on that piece. The empty name of the
    // value is kept as an attribute and not dropped.
    EXPECT_EQ(DescribeTree(root.get()),
              "registry{name=\"Global\"}[\"\" key{name=\"Sub\"}[\"\"] \"\" "
              "value{name=\"\"}[\"\"] \"\"]");
}

// The byte form of a registry file as the installed agent reads it: byte-order mark, the
// declaration, tabs, CR LF line ends; the save puts values before subkeys, each sorted by name.
TEST(RegistryDocumentTest, DocumentComesOutByteForByte) {
    // The builders keep the order of the calls, so the entries are appended here in the order a
    // save would use: values by name, then keys by name.
    XmlDocument root = Common::MakeRegistryElement(u"Global");
    SetValue(*Common::AppendValueElement(*root, u"Count"), Common::RegistryValue(uint32_t{42}));
    // The four bytes 1, 2, 3, 4 come out in Base64 as AQIDBA==.
    SetValue(*Common::AppendValueElement(*root, u"Data"),
             Common::RegistryValue(std::vector<uint8_t>{1, 2, 3, 4}));
    // A value built without content counts as an empty string and not as a value without a type.
    SetValue(*Common::AppendValueElement(*root, u"Empty"), Common::RegistryValue());
    // The strings of a list are joined with CR LF, and the resulting text is written as a CDATA
    // section.
    SetValue(*Common::AppendValueElement(*root, u"Lines"),
             Common::RegistryValue(std::vector<std::u16string>{u"a", u"b"}));
    // The blanks at both ends survive inside the added quotes. Only the less-than sign and the
    // ampersand are escaped; the greater-than sign and the inner quotes stay as they are.
    SetValue(*Common::AppendValueElement(*root, u"Path"),
             Common::RegistryValue(u" /opt/<x> & \"y\" "));
    XmlTag* const key = Common::AppendKeyElement(*root, u"Keepwell");
    // The largest 64-bit number, 2 to the power of 64 less 1, shows that qwords are written
    // unsigned.
    SetValue(*Common::AppendValueElement(*key, u"Big"),
             Common::RegistryValue(uint64_t{18446744073709551615u}));
    Common::AppendKeyElement(*key, u"Settings");
    Common::AppendKeyElement(*root, u"Zvs");

    const std::string expected =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
        "<registry name=\"Global\">\r\n"
        "\t<value name=\"Count\" type=\"Tdword\">\"42\"</value>\r\n"
        "\t<value name=\"Data\" type=\"TBinaryValue\">\"AQIDBA==\"</value>\r\n"
        "\t<value name=\"Empty\" type=\"TString\">\"\"</value>\r\n"
        "\t<value name=\"Lines\" type=\"TMultiString\"><![CDATA[\"a\r\nb\"]]></value>\r\n"
        "\t<value name=\"Path\" type=\"TString\">\" /opt/&lt;x> &amp; \"y\" \"</value>\r\n"
        "\t<key name=\"Keepwell\">\r\n"
        "\t\t<value name=\"Big\" type=\"Tqword\">\"18446744073709551615\"</value>\r\n"
        "\t\t<key name=\"Settings\" />\r\n"
        "\t</key>\r\n"
        "\t<key name=\"Zvs\" />\r\n"
        "</registry>\r\n";
    EXPECT_EQ(test_support::SaveXmlText(root.get(), 3), expected);
}

TEST(RegistryDocumentTest, ReaderTakesTextAndBinaryDocuments) {
    XmlDocument root = Common::MakeRegistryElement(u"K");
    SetValue(*Common::AppendValueElement(*root, u"v"), Common::RegistryValue(u"x y"));
    Common::AppendKeyElement(*root, u"sub");
    // One tree is saved under four flag settings, and each must read back the same. The comparison
    // uses RegistryView because the indented form brings extra text pieces that DescribeTree would
    // show.
    for (const uint32_t flags : {3u, 1u, 0u, 8u}) {
        const auto file = MemoryFileWith(test_support::SaveXmlText(root.get(), flags));
        XmlDocument read;
        EXPECT_FALSE(Common::ReadRegistryDocument(*file, read).Failed());
        ASSERT_NE(read, nullptr) << flags;
        EXPECT_EQ(RegistryView(*read), RegistryView(*root)) << flags;
    }
}

TEST(RegistryDocumentTest, DamagedDocumentsReadAsNoDocument) {
    // The last entry gives its length, 13, because it contains zero bytes: built from the literal
    // alone, the string would end after the fifth byte.
    const std::string kDamaged[] = {
        "",
        "\xEF\xBB\xBF",
        "<registry name=\"K\">",
        "<registry name=\"K\"></key>",
        "not xml at all",
        "BXML\x01",
        std::string("BXML\x01\x00\x00\x00\xFF\xFF\xFF\xFF\x0F", 13),
    };
    for (const std::string& bytes : kDamaged) {
        const auto file = MemoryFileWith(bytes);
        // The variable starts with a document, so the null below proves that the reader cleared
        // it.
        XmlDocument read = Common::MakeRegistryElement(u"old");
        // Damaged content is no error: the call succeeds and only the null document tells the
        // caller that nothing could be read.
        EXPECT_FALSE(Common::ReadRegistryDocument(*file, read).Failed()) << bytes;
        EXPECT_EQ(read, nullptr) << bytes;
        EXPECT_FALSE(file->error.Failed());
    }
}

TEST(RegistryDocumentTest, ReadFailuresAreErrors) {
    test_support::FaultyFile file("<registry name=\"K\"><value name=\"v\" /></registry>");
    file.FailReadsAt(10, 1);
    XmlDocument read;
    const Common::Error error = Common::ReadRegistryDocument(file, read);
    // Unlike damage, a failing read is returned as an error, so a caller can tell an unreadable
    // file from one without a usable document. The error state of the file is clear afterwards.
    EXPECT_EQ(error.GetCode(), 0x40001u);
    EXPECT_EQ(read, nullptr);
    EXPECT_FALSE(file.error.Failed());
}

TEST(RegistryDocumentTest, ReaderStartsFromTheBeginning) {
    const auto file = MemoryFileWith("<registry name=\"K\" />");
    XmlDocument read;
    // The second round gets the file as the first left it, already read, and must find the same
    // document again.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(Common::ReadRegistryDocument(*file, read).Failed());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(DescribeTree(read.get()), "registry{name=\"K\"}[\"\"]");
    }
}

}  // namespace
