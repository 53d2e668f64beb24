// The resource archive that the build makes for mvsetup.
#include <gtest/gtest.h>

#include <string>

#include "core/common/byte_order.h"
#include "core/common/catalog_image_check.h"
#include "enterprise/common/strings/utf8.h"
#include "tests/linux_install/driver/system_library.h"
#include "tests/support/sample_resources.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xml_trees.h"

namespace {

using test_support::SampleResourceMember;

// The file of the system's library `soname`, read whole.
std::string SystemLibraryBytes(const char* soname) {
    const std::string path = test_support::SystemLibrary(soname);
    return path.empty() ? std::string() : test_support::ReadFileOrDie(path);
}

// The text of the element `name` below the root, or of the "string" element whose "name"
// attribute is `name` when `named` is set.
std::string Text(const std::string& document, const char* name, bool named = false) {
    const test_support::XmlTree root = test_support::ParseXml(document);
    if (!root) return "<no document>";
    for (const Common::XmlTag* child : root->Children) {
        const bool match =
            named ? child->Name == "string" && child->GetAttributeString("name", "") == name
                  : child->Name == name;
        if (match) return Common::MakeUtf8String(child->Text.front().c_str());
    }
    return "<missing>";
}

// Message `number` of a catalog image.
std::u16string CatalogText(const std::string& image, uint32_t number) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.data());
    const size_t entry = 8 + 4 * static_cast<size_t>(number);
    std::u16string text;
    for (size_t at = entry + Common::LoadLe32(bytes + entry); Common::LoadLe16(bytes + at) != 0;
         at += 2)
        text += static_cast<char16_t>(Common::LoadLe16(bytes + at));
    return text;
}

TEST(SampleResourceArchiveTest, HoldsEveryMember) {
    for (const char* name :
         {"install.xml", "def_config", "resource.xml", "locales", "mvsetup_AgentZel.msg",
          "en_GB/mvsetup_AgentZel.msg", "bg/mvsetup_AgentZel.msg", "de/mvsetup_AgentZel.msg",
          "cert_bundle.pem", "gpg_public_key.txt", "rpmrc", "macros", "libgcc_s.so.1",
          "libstdc++.so.6.0.24", "libssp.so.0", "libpopt.so", "libnewt.so", "libslang.so"})
        EXPECT_NO_THROW(SampleResourceMember(name)) << name;
    // Debian's libraries and the machine's run-time libraries, as they are.
    for (const auto& [member, soname] :
         {std::pair<const char*, const char*>{"libpopt.so", "libpopt.so.0"},
          {"libnewt.so", "libnewt.so.0.52"},
          {"libslang.so", "libslang.so.2"},
          {"libgcc_s.so.1", "libgcc_s.so.1"},
          {"libstdc++.so.6.0.24", "libstdc++.so.6"}})
        EXPECT_TRUE(SampleResourceMember(member) == SystemLibraryBytes(soname)) << member;
    EXPECT_EQ(SampleResourceMember("cert_bundle.pem"),
              test_support::ReadFileOrDie("/etc/ssl/certs/ca-certificates.crt"));
    EXPECT_EQ(SampleResourceMember("gpg_public_key.txt").substr(0, 36),
              "-----BEGIN PGP PUBLIC KEY BLOCK-----");
}

// The uninstall directory is named by install.xml, the installed library directory by
// resource.xml: were they to differ, an installed uninstaller would look for popt and newt in
// another directory and end with 255 on a machine without them.
TEST(SampleResourceArchiveTest, TheNamedStringsMatchTheProductDescription) {
    const std::string description = SampleResourceMember("install.xml");
    const std::string strings = SampleResourceMember("resource.xml");
    EXPECT_EQ(Text(description, "product_short"), "Keepwell");
    EXPECT_EQ(Text(strings, "product_short_name", true), Text(description, "product_short"));
    EXPECT_EQ(Text(strings, "brand_name", true), "Veltran");
    EXPECT_EQ(Text(strings, "product_family_short_name", true), "Keepwell");
    EXPECT_EQ(Text(strings, "upgrade_root_regkey", true), "Software\\Veltran\\UpgradeTool");
    EXPECT_EQ(Text(strings, "upgrade_executable_regvalue", true), "executable");
}

TEST(SampleResourceArchiveTest, EveryLanguageHasACatalog) {
    EXPECT_EQ(SampleResourceMember("locales"), "en,en_GB,bg,de");
    struct Case {
        const char* member;
        std::u16string cancel;  // message 229
    };
    const Case kCases[] = {
        {"mvsetup_AgentZel.msg", u"Cancel"},
        {"en_GB/mvsetup_AgentZel.msg", u"Cancel"},
        {"bg/mvsetup_AgentZel.msg", u"\u041e\u0442\u043a\u0430\u0437"},
        {"de/mvsetup_AgentZel.msg", u"Abbrechen"},
    };
    for (const Case& c : kCases) {
        const std::string image = SampleResourceMember(c.member);
        ASSERT_TRUE(Common::IsValidCatalogImage(
            reinterpret_cast<const unsigned char*>(image.data()), image.size()))
            << c.member;
        EXPECT_EQ(CatalogText(image, 229), c.cancel) << c.member;
        // What a translation lacks comes from the English texts.
        EXPECT_EQ(CatalogText(image, 853), u"An internal error.") << c.member;
    }
}

}  // namespace
