/*
 * Feeds small XML texts to ReadProductInfo and compares the whole resulting map, so an entry too
 * many fails just like a missing one. Read parses a text and hands its root element over; the
 * tests then cover which tags are kept, which of two equal tags wins, and what becomes of text
 * that a child element splits.
 */
#include "linux_install/engine/install_description.h"

#include <gtest/gtest.h>

#include "tests/support/assert_capture.h"
#include "tests/support/xml_trees.h"

namespace {

ProductInfoTexts Read(const std::string& document) {
    const test_support::LoadResult loaded = test_support::LoadXmlText(document);
    EXPECT_TRUE(loaded.ok) << document;
    ProductInfoTexts info;
    ReadProductInfo(*loaded.root, info);
    return info;
}

TEST(InstallDescriptionTest, KeepsEachProductTagUnderItsKey) {
    const ProductInfoTexts info = Read(
        "<msidb><manufacturer>Veltran</manufacturer><product>Agent</product>"
        "<product_short>Keepwell</product_short><product_code>{1}</product_code>"
        "<version>12.5.12420</version><language>1033</language><feature_def name=\"x\"/>"
        "<Product>other case</Product></msidb>");
    // The language and feature_def tags have no entry here, so other tags are passed over. Tag
    // names are case-sensitive: if "Product" matched, its later text would replace "Agent".
    const ProductInfoTexts expected = {{kProductManufacturer, u"Veltran"},
                                       {kProductName, u"Agent"},
                                       {kProductShortName, u"Keepwell"},
                                       {kProductCode, u"{1}"},
                                       {kProductVersion, u"12.5.12420"}};
    EXPECT_EQ(info, expected);
}

TEST(InstallDescriptionTest, TheLaterOfTwoTagsWinsAndAnEmptyOneCounts) {
    const ProductInfoTexts info = Read(
        "<any-root><product_short>First</product_short><product_short>Second</product_short>"
        "<pdb_installer/></any-root>");
    const ProductInfoTexts expected = {{kProductShortName, u"Second"}, {kProductPdbInstaller, u""}};
    EXPECT_EQ(info, expected);
}

TEST(InstallDescriptionTest, ATagWithMoreThanOneTextPieceIsReportedAndItsFirstPieceKept) {
    test_support::AssertCapture asserts;
    // The child element splits the text into "Agent" and "tail", two pieces where the check
    // expects one.
    const ProductInfoTexts info = Read("<msidb><product>Agent<b/>tail</product></msidb>");
    EXPECT_EQ(info, (ProductInfoTexts{{kProductName, u"Agent"}}));
    ASSERT_EQ(asserts.Reports().size(), 1u);
    EXPECT_NE(asserts.Reports()[0].find("tag->Text.size() == 1"), std::string::npos);
}

}  // namespace
