/*
 * Checks how a feature_def element and a list of known packages become a PackageSet, and how
 * PackageSetManager gathers such sets from a whole description. The first group of tests uses
 * packages made of plain texts and short XML, so that each rule on texts, order, registry entries
 * and errors stands alone. The second group loads the sample container through PackageManager and
 * resolves the real install.xml against it, with the kernel release set by the test.
 */
#include "linux_install/engine/package_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/common/error_text.h"
#include "core/file/unix/posix_dir.h"
#include "core/file/zipfile.h"
#include "core/xml/xml.h"
#include "core/xml/xml_tag.h"
#include "linux_install/driver/services/kernel_info_detail.h"
#include "linux_install/engine/install_description.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_manager.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/package_texts.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rpms.h"
#include "tests/support/xml_trees.h"

namespace {

using test_support::PackageNames;
using test_support::ParseXml;
using test_support::TextPackage;
using test_support::Utf8Of;
using test_support::XmlTree;

class PackageSetTest : public ::testing::Test {
protected:
    // The names are the whole stock the features can refer to. Missing, Absent and the lower-case
    // agent are left out, and tests below count on that.
    PackageSetTest() {
        for (const char* name : {"Agent", "Helper", "Module", "Other"})
            pool_.Append(new TextPackage(name));
    }

    std::unique_ptr<PackageSet> Feature(const std::string& element) {
        // The parsed tree is gone at the end of this statement, so whatever the tests read later
        // has to come from the PackageSet or the pool, not from the XML.
        return std::make_unique<PackageSet>(*ParseXml(element), pool_);
    }

    test_support::FakeDriverScope driver_;
    PackageList pool_{true};
};

TEST_F(PackageSetTest, TakesItsTextsFromTheMainPackageUnlessGiven) {
    // With nothing but a name, the summary and description of the package called Agent serve as
    // texts, the level is 100 and the feature is not a base feature.
    const auto plain = Feature("<feature_def name=\"Agent\"/>");
    EXPECT_EQ(plain->GetId(), "Agent");
    EXPECT_EQ(Utf8Of(plain->GetDisplayName()), "Agent summary");
    EXPECT_EQ(Utf8Of(plain->GetDescription()), "Agent description");
    EXPECT_EQ(plain->GetLevel(), 100u);
    EXPECT_FALSE(plain->IsBaseFeature());

    // The display attribute replaces the summary, but a description child has no effect: the text
    // still comes from the main package.
    const auto given = Feature(
        "<feature_def name=\"Agent\" display=\"Backup \xc3\xa9 Agent\" level=\"250\" "
        "basefeature=\"1\"><description>not read</description></feature_def>");
    EXPECT_EQ(Utf8Of(given->GetDisplayName()), "Backup \xc3\xa9 Agent");
    EXPECT_EQ(Utf8Of(given->GetDescription()), "Agent description");
    EXPECT_EQ(given->GetLevel(), 250u);
    EXPECT_TRUE(given->IsBaseFeature());
}

TEST_F(PackageSetTest, TheMainPackageComesLastEvenWhenNamedBefore) {
    const auto feature = Feature(
        "<feature_def name=\"Agent\"><package name=\"Helper\"/><package name=\"Agent\"/>"
        "<package name=\"Module\"/></feature_def>");
    // A listed main package keeps its place and is added once more at the end, so Agent appears
    // twice. Code that walks the list must cope with a repeated package.
    EXPECT_EQ(PackageNames(feature->GetPackages()),
              (std::vector<std::string>{"Helper", "Agent", "Module", "Agent"}));
}

TEST_F(PackageSetTest, CarriesTheRegistryEntriesOfItsOwnChildrenOnly) {
    const auto feature = Feature(
        "<feature_def name=\"Agent\">"
        "<reg-value><root>LOCAL_MACHINE</root><key>Software\\Veltran\\A</key><name>One</name>"
        "<value>1</value><type>number</type></reg-value>"
        "<if component=\"kernel\" condition=\"b\" version=\"0\">"
        "<reg-value><root>LOCAL_MACHINE</root><key>Ignored</key></reg-value></if>"
        "<reg-value><root>CURRENT_USER</root><key>Software\\Veltran\\B</key></reg-value>"
        "</feature_def>");
    // The entry inside the if element belongs to that element and is not collected, so two of the
    // three remain, in document order. The second gives no type and gets "string".
    const RegistryEntryList& entries = feature->GetRegistryEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->key, u"Software\\Veltran\\A");
    EXPECT_EQ(entries[0]->name, u"One");
    EXPECT_EQ(entries[0]->type, u"number");
    EXPECT_EQ(entries[1]->root, u"CURRENT_USER");
    EXPECT_EQ(entries[1]->type, u"string");
}

TEST_F(PackageSetTest, RefusesAFeatureWithoutIdOrMainPackage) {
    const struct {
        const char* element;
        bool internal;
        const char* text;
    } kCases[] = {
        {"<feature_def><package name=\"Agent\"/></feature_def>", true,
         "package-set id not specified"},
        {"<feature_def name=\"\"/>", true, "package-set id not specified"},
        // The list is read first.
        {"<feature_def><package name=\"Missing\"/></feature_def>", false,
         "Cannot find package Missing."},
        {"<feature_def name=\"Absent\"><package name=\"Agent\"/></feature_def>", false,
         "Cannot find package Absent."},
        {"<feature_def name=\"agent\"/>", false, "Cannot find package agent."},
    };
    for (const auto& c : kCases) {
        try {
            Feature(c.element);
            ADD_FAILURE() << "no error: " << c.element;
        } catch (const InternalError& error) {
            EXPECT_TRUE(c.internal) << c.element;
            const std::string text = error.GetDescription();
            // The internal error puts a prefix before its text, so the comparison starts two
            // characters past the first ": ". Without a colon, npos + 2 wraps to 1 and the texts
            // differ, which fails the test as it should.
            EXPECT_EQ(text.substr(text.find(": ") + 2), c.text) << text;
        } catch (const FatalError& error) {
            EXPECT_FALSE(c.internal) << c.element;
            EXPECT_STREQ(error.GetDescription(), c.text);
        }
    }
}

TEST_F(PackageSetTest, ABadRegistryEntryFailsTheFeature) {
    try {
        // LOCAL_MACHINES is one letter longer than the root used above. The error has to come out
        // of the constructor, so there is never a feature with part of its registry entries.
        Feature(
            "<feature_def name=\"Agent\"><reg-value><root>LOCAL_MACHINES</root><key>K</key>"
            "</reg-value></feature_def>");
        FAIL() << "no error";
    } catch (const Common::Error& error) {
        EXPECT_EQ(error.GetCode(), 0x620001u);
    }
}

TEST_F(PackageSetTest, TheManagerKeepsFeaturesInDocumentOrderUpToAFailure) {
    const XmlTree root = ParseXml(
        "<msidb><feature_def name=\"Other\"/><product>P</product>"
        "<feature_def name=\"Agent\" basefeature=\"1\"/><feature_def name=\"Missing\"/>"
        "<feature_def name=\"Helper\"/></msidb>");
    PackageSetManager manager(pool_);
    // Load stops at the feature without a package but does not undo its work: Other and Agent
    // stay, and Helper, which comes after the failure, is never read. The product element in
    // between is passed over.
    EXPECT_THROW(manager.Load(*root), FatalError);
    // The stale id must disappear, since GetIds replaces what the caller's list held.
    std::vector<std::string> ids = {"stale"};
    manager.GetIds(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"Other", "Agent"}));
    ASSERT_EQ(manager.size(), 2u);
    // Find returns a pointer to the manager's own element, the same one the index gives, and null
    // for an id that is unknown, empty or in other case.
    EXPECT_EQ(&manager[1], manager.Find("Agent"));
    EXPECT_EQ(manager.Find("agent"), nullptr);
    EXPECT_EQ(manager.Find("Helper"), nullptr);
    EXPECT_EQ(manager.Find(""), nullptr);
}

// The sample product's description, as the driver packs it, read against the sample package
// container.
class SampleInstallXmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        Options::tmpDir = tmp_.path().c_str();
        // The options and container_ have to name the same file, since entry names are read from
        // one and contents from the other.
        Options::packagesBundle = VELTRAN_PKGCRATE_PATH;
        const std::unique_ptr<rio_dir> current(OpenCurrentDir());
        // The empty u"" in front joins with the macro's narrow literal and makes the whole path a
        // UTF-16 literal.
        container_.reset(OpenZipFile(current->OpenI(u"" VELTRAN_PKGCRATE_PATH, true)));
        ASSERT_NE(container_, nullptr);
        // Asserted because the features of install.xml can only be resolved against loaded
        // packages. A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(packages_.LoadRpmEntries(*container_));

        const std::u16string path =
            u"" VELTRAN_TEST_SOURCE_DIR "/../linux_install/driver/resources/install.xml";
        std::unique_ptr<ri_file> file(current->OpenI(path.c_str(), true));
        ASSERT_NE(file, nullptr);
        Common::XmlTag* root = nullptr;
        int32_t line = 0;
        int32_t column = 0;
        const bool loaded = Common::LoadXml(root, *file, line, column);
        // The tree is handed over before the result is checked, so that it is released even if the
        // load failed after building part of it.
        root_.reset(root);
        ASSERT_TRUE(loaded) << line << ":" << column;
    }

    test_support::FakeDriverScope driver_;
    test_support::PrivateRpmHome home_;
    // Declared before packages_ and therefore destroyed after it: the manager can still remove its
    // private folder from inside this one.
    test_support::TempDir tmp_;
    std::unique_ptr<si_dir> container_;
    PackageManager packages_;
    XmlTree root_ = test_support::MakeXmlTree(nullptr);
};

TEST_F(SampleInstallXmlTest, NamesTheProduct) {
    ProductInfoTexts info;
    ReadProductInfo(*root_, info);
    EXPECT_EQ(info[kProductShortName], u"Keepwell");
    EXPECT_EQ(info[kProductVersion], u"12.5.12420");
    // count() looks without changing anything, whereas operator[] on a standard map would insert
    // an empty text and spoil the size checked next.
    EXPECT_EQ(info.count(kProductPdbInstaller), 0u);
    EXPECT_EQ(info.size(), 5u);
}

TEST_F(SampleInstallXmlTest, DefinesTwoFeaturesWithTheModuleOfTheKernel) {
    const struct {
        const char* kernel;
        const char* module;
    } kCases[] = {{"3.10.0-1160.el7.x86_64", "blkshot26_modules"},
                  {"2.4.21-4.EL", "blkshot_modules"}};
    for (const auto& c : kCases) {
        // The release has to be set before Load, which is when the kernel conditions of the
        // description pick a module: 3.10.0 selects blkshot26_modules and 2.4.21 selects
        // blkshot_modules.
        Driver::detail::SetKernelReleaseForTesting(c.kernel);
        // A new manager for each kernel, since the choice is fixed once the features are loaded.
        // The packages themselves are shared by both rounds.
        PackageSetManager features(packages_.GetPackages());
        features.Load(*root_);
        std::vector<std::string> ids;
        features.GetIds(ids);
        ASSERT_EQ(ids, (std::vector<std::string>{"KeepwellAgent", "Tollivane"}));

        const PackageSet& agent = *features.Find("KeepwellAgent");
        // The module chosen for the kernel comes first and the feature's main package last, as in
        // the small tests above.
        EXPECT_EQ(PackageNames(agent.GetPackages()),
                  (std::vector<std::string>{c.module, "dkms", "KeepwellAgent"}));
        EXPECT_EQ(Utf8Of(agent.GetDisplayName()), "Backup Agent for Linux");
        EXPECT_EQ(agent.GetRegistryEntries().size(), 3u);
        EXPECT_EQ(agent.GetLevel(), 100u);

        const PackageSet& server = *features.Find("Tollivane");
        // This feature lists no kernel module, so its packages are the same in both rounds.
        EXPECT_EQ(PackageNames(server.GetPackages()),
                  (std::vector<std::string>{"dkms", "Tollivane"}));
        EXPECT_EQ(Utf8Of(server.GetDisplayName()), "Tollivane 12.5.12420");
        EXPECT_EQ(Utf8Of(server.GetDescription()),
                  "Tollivane 12.5.12420 (sample package of the package container).");
        EXPECT_EQ(server.GetLevel(), 200u);
        ASSERT_EQ(server.GetRegistryEntries().size(), 1u);
        EXPECT_EQ(server.GetRegistryEntries()[0]->type, u"number");
    }
}

}  // namespace
