/*
 * Tests string lookups in a resource.xml that exists once per language in an archive. A lookup
 * follows the language set with SetLanguage: after a change the file for the new language is read,
 * while texts handed out earlier stay readable. Further tests cover odd or missing elements, files
 * that cannot be parsed and lookups on several threads during language changes. The language is
 * state shared by the whole process, so each test that looks up a string chooses it first.
 */
#include "core/common/resource/xml_resource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/common/resource/language_list.h"
#include "tests/support/assert_capture.h"
#include "tests/support/language_codes.h"
#include "tests/support/memory_zip.h"
#include "tests/support/zip_writer.h"

namespace Common {
namespace {

using test_support::AssertReport;
using test_support::BuildZip;
using test_support::OpenZipBytes;
using test_support::ZipMember;

constexpr char kSource[] = "core/common/resource/xml_resource";

std::string Strings(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<resource>" + body + "</resource>";
}

// Holds an archive and the resource made from it. The directory is declared first because the
// resource is created from it, and the destructor body destroys the resource while the directory
// still exists. A failed creation leaves resource null, which the destructor passes on as it is.
struct Resource {
    explicit Resource(const std::vector<ZipMember>& members)
        : dir(OpenZipBytes(BuildZip(members))),
          resource(CreateXmlResourceDynamic(dir.get(), "resource.xml")) {}
    ~Resource() { DestroyXmlResourceDynamic(resource); }
    std::unique_ptr<si_dir> dir;
    XmlResourceDynamic* resource;
};

// Turns null into a visible text, so that a missing string differs from an empty one and a failed
// comparison can be printed.
std::u16string Text(const char16_t* text) { return text ? text : u"(null)"; }

TEST(XmlResourceTest, LookupsFollowTheLanguage) {
    SetLanguage("de");
    Resource r({{"resource.xml", Strings("<string name='brand_name'>Veltran</string>"
                                         "<string name='only_en'>English</string>")},
                {"de/resource.xml", Strings("<string name='brand_name'>Veltran DE</string>")}});
    ASSERT_NE(r.resource, nullptr);
    const char16_t* german = GetXmlResourceString(r.resource, "brand_name");
    EXPECT_EQ(Text(german), u"Veltran DE");
    // The same pointer, not just an equal text, shows that a second lookup in an unchanged
    // language reuses the loaded strings.
    EXPECT_EQ(GetXmlResourceString(r.resource, "brand_name"), german);  // no new reading

    ASSERT_TRUE(SetLanguage("fr"));  // no French file: the root's English one
    EXPECT_EQ(Text(GetXmlResourceString(r.resource, "brand_name")), u"Veltran");
    EXPECT_EQ(Text(GetXmlResourceString(r.resource, "only_en")), u"English");
    EXPECT_EQ(Text(german), u"Veltran DE");  // the earlier reading is kept

    ASSERT_TRUE(SetLanguage("de"));
    EXPECT_EQ(Text(GetXmlResourceString(r.resource, "brand_name")), u"Veltran DE");
}

TEST(XmlResourceTest, FirstOfRepeatedNamesAndOnlyStringElementsCount) {
    test_support::LanguageCodes codes({"en"});
    test_support::AssertCapture capture;
    Resource r(std::vector<ZipMember>{
        {"resource.xml", Strings("<other name='a'>not a string</other>"
                                 "<string name='a'>first</string><string name='a'>second</string>"
                                 "<string name='empty'/><string>no name</string>"
                                 "<string name='mixed'>before<b/>after</string>")}});
    ASSERT_NE(r.resource, nullptr);
    EXPECT_EQ(Text(GetXmlResourceString(r.resource, "a")), u"first");
    EXPECT_EQ(Text(GetXmlResourceString(r.resource, "empty")), u"");
    // Checked before "mixed" is looked up, to show that the repeated name, the empty element and
    // the one without a name cause no report.
    EXPECT_TRUE(capture.Reports().empty());
    // The child element splits the content into two pieces of text, "before" and "after". The
    // assertion reports that there is not exactly one, and the lookup still gives the first.
    EXPECT_EQ(Text(GetXmlResourceString(r.resource, "mixed")), u"before");
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{AssertReport("(*iter)->Text.size() == 1", kSource, 67)});
}

TEST(XmlResourceTest, MissingNameIsReportedAndGivesNull) {
    test_support::LanguageCodes codes({"en"});
    test_support::AssertCapture capture;
    Resource r(std::vector<ZipMember>{{"resource.xml", Strings("<string name='a'>x</string>")}});
    ASSERT_NE(r.resource, nullptr);
    // Names are compared with case, so "A" does not find "a".
    EXPECT_EQ(GetXmlResourceString(r.resource, "A"), nullptr);
    EXPECT_EQ(capture.Reports(), std::vector<std::string>{AssertReport("false", kSource, 74)});
    EXPECT_EQ(GetXmlResourceString(nullptr, "a"), nullptr);
    DestroyXmlResourceDynamic(nullptr);
}

TEST(XmlResourceTest, NoResourceWithoutAReadableFile) {
    test_support::LanguageCodes codes({"en"});
    const Resource missing(std::vector<ZipMember>{{"other.xml", Strings("")}});
    EXPECT_EQ(missing.resource, nullptr);
    // Neither element is closed, so the file is present but cannot be parsed.
    const Resource broken(std::vector<ZipMember>{{"resource.xml", "<resource><string>"}});
    EXPECT_EQ(broken.resource, nullptr);
    EXPECT_EQ(CreateXmlResourceDynamic(nullptr, "resource.xml"), nullptr);
}

TEST(XmlResourceTest, BrokenFileAfterALanguageChangeGivesNullUntilTheNextChange) {
    SetLanguage("en");
    Resource r({{"resource.xml", Strings("<string name='a'>en</string>")},
                {"de/resource.xml", "<resource><string name='a'>de"}});
    ASSERT_NE(r.resource, nullptr);
    const char16_t* english = GetXmlResourceString(r.resource, "a");
    ASSERT_TRUE(SetLanguage("de"));
    // The broken German file hides the root's string: a file that exists but cannot be read does
    // not fall back to the root. The second lookup shows that the failure lasts while the language
    // stays the same.
    EXPECT_EQ(GetXmlResourceString(r.resource, "a"), nullptr);
    EXPECT_EQ(GetXmlResourceString(r.resource, "a"), nullptr);
    ASSERT_TRUE(SetLanguage("en"));
    EXPECT_EQ(Text(GetXmlResourceString(r.resource, "a")), u"en");
    EXPECT_EQ(Text(english), u"en");
}

TEST(XmlResourceTest, LookupsOnSeveralThreadsFollowLanguageChanges) {
    SetLanguage("en");
    Resource r({{"resource.xml", Strings("<string name='a'>en</string>")},
                {"de/resource.xml", Strings("<string name='a'>de</string>")}});
    ASSERT_NE(r.resource, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // The text is copied from the returned pointer while the main thread may be
                // changing the language, so this also relies on earlier readings being kept.
                // Either language is a right answer at this point; null or anything else counts as
                // bad.
                const std::u16string text = Text(GetXmlResourceString(r.resource, "a"));
                if (text != u"en" && text != u"de") bad.fetch_add(1);
            }
        });
    }
    // Even steps set German and odd ones English. The last step is 39, so the language ends as
    // English, which the final lookup relies on.
    for (int i = 0; i < 40; ++i) SetLanguage(i % 2 ? "en" : "de");
    // The readers loop until this is set, so it has to come before the joins.
    stop.store(true);
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(bad.load(), 0);
    // The last change is seen by the next lookup on any thread.
    std::u16string seen;
    std::thread([&] { seen = Text(GetXmlResourceString(r.resource, "a")); }).join();
    EXPECT_EQ(seen, u"en");
}

}  // namespace
}  // namespace Common
