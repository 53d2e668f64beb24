/*
 * Builds real Installer objects over a temporary machine and checks what their construction loads,
 * refuses or repairs. The fixture prepares a product of three features and a bundle of three
 * packages with the same names. A test then changes the surroundings (the resource archive, the
 * bundle option, the rpm first on PATH, the fake driver) and constructs an Installer, whose
 * constructor reads all of these, so each change has to come before it. Component selection is
 * tested on the finished object, and no transaction is executed here.
 */
#include "linux_install/engine/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/package_manager.h"
#include "linux_install/engine/package_set.h"
#include "tests/linux_install/engine/installer_test_support.h"
#include "tests/support/fake_programs.h"
#include "tests/support/log_capture.h"
#include "tests/support/package_texts.h"
#include "tests/support/scoped_env.h"

namespace {

using Strings = std::vector<std::string>;
using test_support::Fake;
using test_support::Tiny;

// Turns the outcome of a construction into text, so that one EXPECT checks both the exception's
// type and its message. An exception that is not an E passes through and fails the calling test; a
// construction that succeeds gives "no error", which equals none of the expected messages.
template <typename E>
std::string DescriptionOf(bool uninstall) {
    try {
        Installer installer(uninstall);
    } catch (const E& error) {
        // A null description must not reach the std::string constructor, so it becomes an empty
        // text.
        return error.GetDescription() != nullptr ? error.GetDescription() : "";
    }
    return "no error";
}

class InstallerTest : public ::testing::Test {
protected:
    InstallerTest() {
        // vt-base differs from the other two by basefeature="1"; the install mode test depends on
        // that difference.
        machine_.Description(
            "<feature_def name=\"vt-agent\"/><feature_def name=\"vt-tools\"/>"
            "<feature_def name=\"vt-base\" basefeature=\"1\"/>");
        machine_.Bundle({Tiny("vt-agent", "1.0"), Tiny("vt-tools", "1.0"), Tiny("vt-base", "1.0")});
    }

    // An rpm first on PATH whose "-aq" fails with `output`; everything else goes to rpm.
    void FailingQuery(const std::string& output, int version_status = 0) {
        // `output` stands between single quotes in the script, so it must not hold a single quote
        // itself. Going through '%s' keeps a percent sign in it from being read as a format. The
        // final exec names rpm by its full path, since a plain "rpm" would find this script again.
        rpm_.Add("rpm", "case \"$1\" in\n--version) exit " + std::to_string(version_status) +
                            ";;\n-aq) printf '%s' '" + output +
                            "'; exit 1;;\nesac\nexec /usr/bin/rpm \"$@\"");
        path_.Set(rpm_.PathFirst(getenv("PATH")).c_str());
        Fake().distro_flags = LV_DEEP_RPMDB_CHECK;
    }

    test_support::InstallerMachine machine_;
    // The order matters: rpm_ takes its folder from fakes_, which therefore has to be constructed
    // first. Destruction runs the other way, so path_ goes before the folder that PATH points to.
    test_support::TempDir fakes_;
    test_support::FakeProgramFolder rpm_{fakes_.Join("bin")};
    test_support::ScopedEnv path_{"PATH"};
};

TEST_F(InstallerTest, LoadsTheBundleTheFeaturesAndTheProductAndLogsThem) {
    test_support::LogCapture log(2);
    Installer installer(false);
    EXPECT_EQ(
        test_support::PackageNames(installer.GetTransaction().GetPackageManager()->GetPackages()),
        (Strings{"vt-agent", "vt-tools", "vt-base"}));
    EXPECT_EQ(installer.GetPackageSetManager().size(), 3u);
    EXPECT_EQ(installer.GetProductInfo().at(kProductShortName), u"Keepwell");
    EXPECT_FALSE(installer.IsPdbInstaller());
    const std::u16string dir = installer.GetUninstallDir();
    // "/Keepwell/uninstall" has 19 characters: 9 for "/Keepwell" and 10 for "/uninstall". The part
    // before it depends on the machine's temporary root and is left unchecked.
    EXPECT_EQ(dir.substr(dir.size() - 19), u"/Keepwell/uninstall");
    const std::string text = log.Text();
    EXPECT_NE(text.find("This installer product version: "), std::string::npos);
    EXPECT_NE(text.find("Already installed product version: "), std::string::npos);
    ASSERT_FALSE(Fake().detected_paths.empty());
    EXPECT_EQ(Fake().detected_paths.back(), Common::FileNameToSystem(dir.c_str()) + "/uninstall");

    // Without a bundle nothing is loaded and nothing fails.
    Options::packagesBundle = nullptr;
    // The features go together with the bundle, because each of them bears the name of a package
    // that is no longer loaded.
    machine_.Description("");
    Installer empty(false);
    EXPECT_EQ(empty.GetTransaction().GetPackageManager()->GetPackages().size(), 0u);
}

TEST_F(InstallerTest, ComponentsAreSelectedByExactIds) {
    Installer installer(false);
    // The selection keeps the order of the list, not that of the description, and an id given
    // twice is selected twice.
    installer.SelectComponents("vt-tools,vt-agent,vt-tools");
    Strings ids;
    for (PackageSet* feature : installer.GetSelectedFeatures()) ids.push_back(feature->GetId());
    EXPECT_EQ(ids, (Strings{"vt-tools", "vt-agent", "vt-tools"}));

    Installer other(false);
    try {
        other.SelectComponents("vt-agent,,vt-tools");
        ADD_FAILURE() << "no error";
    } catch (const FatalError& error) {
        // The empty id between the two commas is looked up like any other, so the message ends
        // right after the colon.
        EXPECT_STREQ(error.GetDescription(), "Unknown component id specified: ");
    }
    // Selection is not rolled back on an error: vt-agent was taken before the empty id failed, and
    // vt-tools was not reached.
    EXPECT_EQ(other.GetSelectedFeatures().size(), 1u);
}

TEST_F(InstallerTest, TheInstallModeDecidesOnlyAmongSeveralOrdinaryFeatures) {
    Fake().unavailable_features = {"vt-base", "vt-tools"};
    struct Case {
        const char* ids;
        Strings packages;
    };
    // In the first case vt-agent is the one ordinary feature beside the base feature, so vt-base
    // is installed although the driver calls it unavailable. In the second, vt-agent and vt-tools
    // are two ordinary features; availability now counts, and it drops vt-base as well as
    // vt-tools.
    const Case kCases[] = {
        {"vt-agent,vt-base", {"vt-agent", "vt-base"}},
        {"vt-agent,vt-tools,vt-base", {"vt-agent"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ids);
        Installer installer(false);
        installer.SelectComponents(c.ids);
        installer.AddSelectedFeatures();
        EXPECT_EQ(test_support::PackageNames(installer.GetTransaction().GetPackages()), c.packages);
    }
}

TEST_F(InstallerTest, RpmMustWorkAndItsDatabaseBeReadable) {
    FailingQuery("", 1);
    EXPECT_EQ(DescriptionOf<FatalError>(false), "Please install the RPM utility.");
    FailingQuery("error: rpmdb open failed");
    EXPECT_EQ(DescriptionOf<FatalError>(false),
              "Failed to query the RPM database. The RPM database is probably corrupted.");
    // The marker text selects the move of the database instead of the "corrupted" error. This test
    // creates no root/.rpmdb to move, which the next test does.
    FailingQuery("DB_VERSION_MISMATCH");
    EXPECT_EQ(DescriptionOf<FatalError>(false), "Cannot remove the RPM database.");
}

TEST_F(InstallerTest, AVersionMismatchMovesTheDatabaseAside) {
    // The output is 400 characters long, 19 of the marker and 381 of filler, to exceed what the
    // dialog shows: 313 characters and the 7 of " . . . ", 320 in all.
    const std::string output = "DB_VERSION_MISMATCH" + std::string(381, 'x');
    FailingQuery(output);
    const std::string database = machine_.root().Join("root/.rpmdb");
    ASSERT_EQ(system(("mkdir -p '" + database + "'").c_str()), 0);
    machine_.root().WriteFile("root/.rpmdb/Packages", "old");

    // The text UI asks; "Skip" leaves it.
    TextUiActive = 1;
    // The queued answer true stands for "Skip" in this dialog: construction goes on and the
    // database directory stays.
    Fake().answers = {true};
    { Installer installer(false); }
    ASSERT_EQ(Fake().dialogs.size(), 1u);
    EXPECT_EQ(Fake().dialogs[0].text, output.substr(0, 313) + " . . . ");
    EXPECT_EQ(Fake().dialogs[0].text2, "You may choose \"Continue\" and delete the RPM database.");
    EXPECT_EQ(access(database.c_str(), F_OK), 0);

    // The console moves it without a question, to a dated name beside it.
    TextUiActive = 0;
    test_support::LogCapture log(2);
    { Installer installer(false); }
    // The count is still the one dialog of the first run, which shows that this run asked nothing.
    EXPECT_EQ(Fake().dialogs.size(), 1u);
    EXPECT_NE(access(database.c_str(), F_OK), 0);
    const std::string text = log.Text();
    const size_t at =
        text.find("The RPM database " + database + " was moved to " + database + ".moved-");
    ASSERT_NE(at, std::string::npos) << text;
    // The dated name cannot be known beforehand, so it is cut out of the log: 14 is the length of
    // " was moved to ", and the name ends at the full stop before the line break.
    const size_t start = text.find(" was moved to ", at) + 14;
    const std::string moved = text.substr(start, text.find(".\n", start) - start);
    EXPECT_EQ(test_support::ReadFileOrDie(moved + "/Packages"), "old");
}

TEST_F(InstallerTest, UnreadableDescriptionsAndRecords) {
    test_support::UseResourceArchive(
        test_support::BuildZip({test_support::ZipMember("other", "")}));
    EXPECT_EQ(
        DescriptionOf<InternalError>(false).find("Cannot read install.xml") != std::string::npos,
        true);
    // The tag left open on the second line gives the error a line number that can be checked.
    test_support::UseResourceArchive(
        test_support::BuildZip({test_support::ZipMember("install.xml", "<msidb>\n<a>")}));
    EXPECT_NE(DescriptionOf<InternalError>(false).find(
                  "Cannot read package sets data: error in line 2, column"),
              std::string::npos);

    // Uninstall mode without a record: an empty transaction; with a broken one: an error.
    machine_.Description("<product_short>Other</product_short>");
    Installer installer(true);
    EXPECT_EQ(installer.GetTransaction().GetPackages().size(), 0u);
    // The machine's description already has "Keepwell" as its first product_short, so "Other"
    // shows that the later element wins.
    EXPECT_EQ(installer.GetProductInfo().at(kProductShortName), u"Other");
    const std::string dir = Common::FileNameToSystem(installer.GetUninstallDir().c_str());
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    // WriteFile takes a path relative to the root, so the root's path and the slash after it are
    // cut off. The record is broken by its unclosed root element.
    machine_.root().WriteFile(dir.substr(machine_.root().path().size() + 1) + "/uninstall.xml",
                              "<install-transaction>");
    EXPECT_NE(DescriptionOf<InternalError>(true).find("Cannot read uninstall.xml: error in line"),
              std::string::npos);
}

TEST_F(InstallerTest, TheInstanceIsRebuiltForTheOtherModeAndKeptWhenABuildFails) {
    Installer& first = Installer::Instance(false);
    EXPECT_EQ(&Installer::Instance(false), &first);
    EXPECT_FALSE(first.IsUninstall());
    test_support::UseResourceArchive(
        test_support::BuildZip({test_support::ZipMember("other", "")}));
    // Asking for the other mode forces a build, which fails because the archive no longer has an
    // install.xml.
    EXPECT_THROW(Installer::Instance(true), InternalError);
    // The archive is still unusable here, so this call would throw if it built anything. That it
    // returns the same object proves that the failed build did not replace the old one.
    EXPECT_EQ(&Installer::Instance(false), &first);
}

}  // namespace
