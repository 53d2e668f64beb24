// The registry cleanup of an uninstall, against the real registry in a private system directory
// and with the sample's or the test's "install.xml" as the program's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/common/registry/registry_errors.h"
#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/registration_services.h"
#include "linux_install/driver/registry_cleanup_detail.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xml_trees.h"
#include "tests/support/zip_writer.h"

namespace {

using registry_test::SystemDirectory;
using test_support::TempDir;

// With `kTollivane`, the two keys that hold the values seeded for the sample description.
constexpr char16_t kSettings[] = u"Software\\Veltran\\Keepwell\\Settings";
constexpr char16_t kTollivane[] = u"Software\\Veltran\\Keepwell\\Tollivane";

std::u16string Wide(const std::string& text) { return Common::U16StringFromUtf8(text.c_str()); }

// Makes an archive whose only member is "install.xml" and puts it in the place of the program's
// resources. The result has to be checked, since otherwise a test could run on with the
// description of an earlier one.
bool UseDescription(const std::string& install_xml) {
    return test_support::UseResourceArchive(
        test_support::BuildZip({test_support::ZipMember("install.xml", install_xml)}));
}

// Reads the description from the source tree instead of a copy, so the tests that use it follow
// changes to that file. The path is joined by the compiler, which needs the macro to be a string
// literal.
std::string SampleDescription() {
    return test_support::ReadFileOrDie(VELTRAN_TEST_SOURCE_DIR
                                       "/../linux_install/driver/resources/install.xml");
}

// A description of one feature whose "reg-value" elements are `values`.
std::string Description(const std::string& values) {
    return "<msidb><feature_def name=\"F\">" + values + "</feature_def></msidb>";
}

// The texts go into the XML unescaped, so they must not contain "<" or "&". An empty `name` still
// gives a name element, which is a different input from leaving the element out.
std::string RegValue(const std::string& root, const std::string& key, const std::string& name) {
    return "<reg-value><root>" + root + "</root><key>" + key + "</key><name>" + name +
           "</name><value>v</value></reg-value>";
}

void Seed(const char16_t* key, const char16_t* name) {
    ASSERT_FALSE(
        Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, key, name, std::u16string(u"seeded"))
            .Failed());
}

// An absent key and an absent value both count as not existing.
bool Exists(const char16_t* key, const char16_t* name) {
    Common::RegistryValue value;
    return !Common::RegistryGetValue(Common::HKEY_LOCAL_MACHINE, key, name, value).Failed();
}

// `product_` is the directory of the product being removed and `other_` that of a second one.
// `cleanser_` lives as long as the test, so a case can see what an earlier one left in it.
class RegistryCleanupTest : public testing::Test {
protected:
    // Three values that the sample declares and one that it does not. The last one shows that the
    // cleanup removes single values and not whole keys.
    void SeedSample() {
        Seed(kSettings, u"ZVSHttpPort");
        Seed(kSettings, u"BackupDataPath");
        Seed(kTollivane, u"Enabled");
        Seed(kSettings, u"NotDeclared");
    }
    // Which of the sample's values (and the undeclared one) are still there.
    std::vector<bool> Remaining() const {
        // The order here is the order of the `remaining` lists in the cases: port, data path,
        // Tollivane's value, undeclared value.
        return {Exists(kSettings, u"ZVSHttpPort"), Exists(kSettings, u"BackupDataPath"),
                Exists(kTollivane, u"Enabled"), Exists(kSettings, u"NotDeclared")};
    }

    // Creates the cleanser; its error.
    Common::Error Create(const std::vector<std::u16string>& installed) {
        return CreateRegistryCleanser(cleanser_, Wide(product_.path()), installed);
    }
    // Creates the cleanser and deletes; the error of whichever step failed.
    Common::Error Clean(const std::vector<std::u16string>& installed) {
        const Common::Error created = Create(installed);
        // Stops here because `cleanser_` may be null, or may still hold the object of an earlier
        // successful call, which must not do the deletion.
        if (created.Failed()) return created;
        return cleanser_->DeleteUnusedRegistryEntries();
    }

    test_support::FakeDriverScope scope_;
    SystemDirectory system_;
    TempDir product_;
    TempDir other_;
    std::unique_ptr<RegistryCleanser> cleanser_;
};

TEST_F(RegistryCleanupTest, DeletesWhatNoOtherProductDeclares) {
    ASSERT_TRUE(UseDescription(SampleDescription()));
    struct Case {
        const char* name;
        std::vector<std::u16string> installed;
        std::vector<bool> remaining;
    };
    // The own directory in the list of installed products does not count as another product, so
    // the declared values go. With `other_` added, all four stay, although the test writes nothing
    // into that directory: its claim on the values does not come from a file there.
    const Case kCases[] = {
        {"no other product", {}, {false, false, false, true}},
        {"only this product's own directory", {Wide(product_.path())}, {false, false, false, true}},
        {"one other product",
         {Wide(product_.path()), Wide(other_.path())},
         {true, true, true, true}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Seeds again for each case, as the cases before it delete the values.
        SeedSample();
        const Common::Error error = Clean(c.installed);
        EXPECT_FALSE(error.Failed()) << ErrorToString(error);
        EXPECT_EQ(Remaining(), c.remaining);
    }
}

TEST_F(RegistryCleanupTest, PassesOverMissingKeysAndValues) {
    ASSERT_TRUE(UseDescription(SampleDescription()));
    // Only one of the declared values exists, and the Tollivane key was not created at all.
    // Neither gap may turn into an error or keep the existing value from being deleted.
    Seed(kSettings, u"BackupDataPath");
    const Common::Error error = Clean({});
    EXPECT_FALSE(error.Failed()) << ErrorToString(error);
    EXPECT_FALSE(Exists(kSettings, u"BackupDataPath"));
}

TEST_F(RegistryCleanupTest, AFailedDeletionStopsTheCleanup) {
    // Two top-level keys, two files: the second one's save cannot write its temporary file.
    ASSERT_TRUE(
        UseDescription(Description(RegValue("LOCAL_MACHINE", "Software\\Veltran\\Alpha", "A") +
                                   RegValue("LOCAL_MACHINE", "Software\\Veltran\\Beta", "B") +
                                   RegValue("LOCAL_MACHINE", "Software\\Veltran\\Gamma", "C"))));
    Seed(u"Software\\Veltran\\Alpha", u"A");
    Seed(u"Software\\Veltran\\Beta", u"B");
    Seed(u"Software\\Veltran\\Gamma", u"C");
    // A directory takes the name of the temporary file. It has to come after the seeding, because
    // setting a value saves the key's file in the same way and would fail as well.
    ASSERT_EQ(mkdir(system_.Join("Beta.config.tmp").c_str(), 0755), 0);

    const Common::Error error = Clean({});
    EXPECT_EQ(error.GetCode(), 0x620001u);
    EXPECT_EQ(Common::MakeUtf8String(error.GetText().c_str()),
              "Registry cleanup internal error: Cannot delete registry entry via Common::Registry "
              "API");
    // The head of the error names the cleanup step, and the record behind it keeps the cause from
    // the registry.
    EXPECT_STREQ(error.GetHead()->function, "DeleteUnusedRegistryEntries");
    EXPECT_NE(error.GetHead()->next, nullptr);
    // The entries are handled in the order of the description. Alpha is already deleted and is not
    // restored, Beta keeps its value because its save failed, and Gamma is never reached.
    EXPECT_FALSE(Exists(u"Software\\Veltran\\Alpha", u"A"));
    EXPECT_TRUE(Exists(u"Software\\Veltran\\Beta", u"B"));
    EXPECT_TRUE(Exists(u"Software\\Veltran\\Gamma", u"C"));
}

TEST_F(RegistryCleanupTest, RefusesDirectoriesThatCannotBeListed) {
    ASSERT_TRUE(UseDescription(SampleDescription()));
    const std::string missing = other_.Join("missing");
    const std::string file = other_.WriteFile("file", "");
    struct Case {
        const char* name;
        std::u16string product;
        std::vector<std::u16string> installed;
        std::string path;
    };
    // The own directory is checked like the others, and an existing path that is a regular file is
    // refused just as a missing one is. The message names the path that failed.
    const Case kCases[] = {
        {"this product's directory", Wide(missing), {}, missing},
        {"another product's directory", Wide(product_.path()), {Wide(missing)}, missing},
        {"a file", Wide(product_.path()), {Wide(file)}, file},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A local pointer starts as null in each case, so the last check shows that a failed
        // creation sets nothing.
        std::unique_ptr<RegistryCleanser> cleanser;
        const Common::Error error = CreateRegistryCleanser(cleanser, c.product, c.installed);
        EXPECT_EQ(error.GetCode(), 0x620001u);
        EXPECT_EQ(Common::MakeUtf8String(error.GetText().c_str()),
                  "Registry cleanup internal error: Invalid directory - " + c.path);
        EXPECT_STREQ(error.GetHead()->function, "LoadInstallInfo");
        // Asserted, because the next line reads through the pointer. That second record carries
        // the nonzero code of the underlying failure.
        ASSERT_NE(error.GetHead()->next, nullptr);
        EXPECT_NE(error.GetHead()->next->code, 0u);
        EXPECT_EQ(cleanser, nullptr);
    }
}

TEST_F(RegistryCleanupTest, RefusesADescriptionItCannotUse) {
    struct Case {
        const char* name;
        std::string install_xml;  // empty: the archive has none
        std::string text;
    };
    // "<msidb>" is never closed, so it is found in the archive but does not parse. The two steps,
    // opening and parsing, have separate messages.
    const Case kCases[] = {
        {"no description", "",
         "Registry cleanup internal error: Cannot open file install.xml in resources"},
        {"not XML", "<msidb>",
         "Registry cleanup internal error: Cannot parse XML file install.xml in resources"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // For the empty text the archive is a proper one that merely lacks "install.xml", so it is
        // the lookup of the member that fails and not the opening of the archive.
        ASSERT_TRUE(c.install_xml.empty() ? test_support::UseResourceArchive(test_support::BuildZip(
                                                {test_support::ZipMember("other.xml", "<x/>")}))
                                          : UseDescription(c.install_xml));
        const Common::Error error = Create({});
        EXPECT_EQ(Common::MakeUtf8String(error.GetText().c_str()), c.text);
        EXPECT_EQ(cleanser_, nullptr);
    }
}

TEST_F(RegistryCleanupTest, RefusesAnEntryWithoutRootOrKey) {
    // In turn: a root with the prefix "HKEY_", which is not an accepted root name, an entry
    // without a key, and one without a root.
    const std::string kElements[] = {
        "<reg-value><root>HKEY_LOCAL_MACHINE</root><key>K</key><name>N</name></reg-value>",
        "<reg-value><root>LOCAL_MACHINE</root><name>N</name></reg-value>",
        "<reg-value><key>K</key></reg-value>",
    };
    for (const std::string& element : kElements) {
        SCOPED_TRACE(element);
        // A good entry comes first, which shows that one bad entry is enough to refuse the whole
        // description.
        ASSERT_TRUE(UseDescription(Description(RegValue("LOCAL_MACHINE", "K", "ok") + element)));
        const test_support::XmlTree tree = test_support::ParseXml(element);
        // The message ends with the offending element as XML. Rendering the parsed element with
        // these flags gives the expected text exactly, including its indentation and byte order
        // mark.
        const std::string rendered =
            test_support::SaveXmlText(tree.get(), Common::XML_SAVE_INDENT | Common::XML_SAVE_BOM);
        const Common::Error error = Create({});
        EXPECT_EQ(Common::MakeUtf8String(error.GetText().c_str()),
                  "Registry cleanup internal error: Unexpected install-info format in directory " +
                      product_.path() + "\n" + rendered);
        EXPECT_STREQ(error.GetHead()->function, "CollectRegistryEntriesForUninstall");
    }
}

TEST_F(RegistryCleanupTest, ComparesKeysAndNamesButNotRootsWithoutCase) {
    // Four entries to be removed: a named value, the same key with an empty name, the named value
    // under the other root, and the first one again.
    const test_support::XmlTree own = test_support::ParseXml(
        Description(RegValue("LOCAL_MACHINE", "Software\\Veltran\\Key", "Name") +
                    RegValue("LOCAL_MACHINE", "Software\\Veltran\\Key", "") +
                    RegValue("CURRENT_USER", "Software\\Veltran\\Key", "Name") +
                    RegValue("LOCAL_MACHINE", "Software\\Veltran\\Key", "Name")));
    // Differs from the own entries in upper and lower case, and leaves the name element out where
    // the own entry has an empty one. Its CURRENT_USER entry stands outside the feature.
    const test_support::XmlTree other = test_support::ParseXml(
        "<msidb><feature_def>" + RegValue("LOCAL_MACHINE", "SOFTWARE\\veltran\\KEY", "nAME") +
        "<reg-value><root>LOCAL_MACHINE</root><key>software\\veltran\\key</key></reg-value>"
        "</feature_def>" +
        RegValue("CURRENT_USER", "Software\\Veltran\\Key", "Name") + "</msidb>");
    Driver::detail::CleanupList list;
    // The own description is collected first, with `false`, and fills the list. The second call,
    // with `true`, only raises the usage of matching entries: the list still has four afterwards.
    ASSERT_FALSE(
        Driver::detail::CollectRegistryEntriesForUninstall(*own, u"/own", false, list).Failed());
    ASSERT_FALSE(
        Driver::detail::CollectRegistryEntriesForUninstall(*other, u"/other", true, list).Failed());
    std::vector<int32_t> usage;
    for (const Driver::detail::CleanupEntry& entry : list) usage.push_back(entry.usage);
    // The same value declared twice is two entries; a "reg-value" outside a feature is not seen.
    EXPECT_EQ(usage, (std::vector<int32_t>{1, 1, 0, 1}));
    // The entries keep the order of the description, so the third one is the CURRENT_USER entry
    // whose usage stayed 0.
    EXPECT_EQ(list.front().root, Common::HKEY_LOCAL_MACHINE);
    EXPECT_EQ(std::next(list.begin(), 2)->root, Common::HKEY_CURRENT_USER);
}

TEST_F(RegistryCleanupTest, ReplacesTheCleanserOnlyOnSuccess) {
    ASSERT_TRUE(UseDescription(SampleDescription()));
    ASSERT_FALSE(Create({}).Failed());
    // Kept as a raw pointer to compare identity: after the failed call the member must still hold
    // this very object.
    RegistryCleanser* const first = cleanser_.get();
    ASSERT_TRUE(Create({Wide(other_.Join("missing"))}).Failed());
    EXPECT_EQ(cleanser_.get(), first);
    ASSERT_FALSE(Create({}).Failed());
    // Only checked for not being null. The new object may be given the address of the old one, so
    // a comparison of pointers would prove nothing.
    EXPECT_NE(cleanser_, nullptr);
}

}  // namespace
