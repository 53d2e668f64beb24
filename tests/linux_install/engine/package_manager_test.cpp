/*
 * Checks how PackageManager turns the .rpm entries of a zip bundle into loaded packages, and the
 * package elements of an XML record into packages without a local file. An RPM test builds a
 * bundle in memory, writes the same bytes to disk for the options and hands the opened zip folder
 * to LoadRpmEntries. The walk takes entry names from that folder while the contents come from the
 * bundle the options name, so the two have to agree. The copies land in a private folder under
 * Options::tmpDir, which lives as long as the manager.
 */
#include "linux_install/engine/package_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/package.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/memory_zip.h"
#include "tests/support/package_texts.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rpms.h"
#include "tests/support/xml_trees.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::ListDirectory;
using test_support::PackageNames;
using test_support::ReadFileOrDie;
using test_support::RpmPackage;
using test_support::TempDir;
using test_support::Utf8Of;
using test_support::ZipMember;

// No files are listed, so the installed size is 0; the full name of Named("veltran-probe") is
// veltran-probe-2.1-3. Tests below rely on both.
RpmPackage Named(const std::string& name) {
    RpmPackage package;
    package.name = name;
    package.version = "2.1";
    package.release = "3";
    package.summary = name + " for the package manager's tests";
    package.description = "A package of the tests.";
    return package;
}

std::string Rpm(const std::string& name) {
    return ReadFileOrDie(test_support::TestRpm(Named(name)));
}

class PackageManagerTest : public ::testing::Test {
protected:
    // The body runs after tmp_ is built, so the path already exists. A test that needs another
    // folder sets the option again before it calls LoadRpmEntries.
    PackageManagerTest() { Options::tmpDir = tmp_.path().c_str(); }

    // Writes the bundle, names it in the options and returns its root folder. Stored filler
    // makes it as long as the 4096 bytes of a container's header.
    std::unique_ptr<si_dir> Bundle(std::vector<ZipMember> members) {
        // The filler's name has no .rpm suffix, so the walk passes over it and no expected list
        // has to mention it.
        members.emplace_back("filler", std::string(4096, '\0'), 0);
        const std::string bytes = test_support::BuildZip(members);
        // The bundle is written to bundles_ and not to tmp_, so that RpmFolders() lists nothing
        // but what the manager made. The path is kept in a member because the option is set from
        // its character pointer, and the text must outlive this call.
        bundle_ = bundles_.WriteFile("bundle.zip", bytes);
        Options::packagesBundle = bundle_.c_str();
        return test_support::OpenZipBytes(bytes);
    }

    // The RPM folders in the temporary directory.
    std::vector<std::string> RpmFolders() const { return ListDirectory(tmp_.path()); }

    test_support::FakeDriverScope driver_;
    test_support::PrivateRpmHome home_;
    TempDir tmp_;
    TempDir bundles_;
    std::string bundle_;
};

TEST_F(PackageManagerTest, LoadsTheRootsRpmFilesOnly) {
    // Only a.rpm and c.rpm qualify: .rpm has nothing before the suffix, b.rpm/ is a folder, and
    // the suffix is matched by case, which rules out A.RPM. The misfits that hold a package hold
    // veltran-b, so a wrong load would show in the names.
    const auto root = Bundle({{"a.rpm", Rpm("veltran-a")},
                              {"notes.txt", "text"},
                              {".rpm", Rpm("veltran-b")},
                              {"b.rpm/", ""},
                              {"A.RPM", Rpm("veltran-b")},
                              {"c.rpm", Rpm("veltran-c")}});
    test_support::LogCapture log(3);
    PackageManager manager;
    EXPECT_TRUE(manager.LoadRpmEntries(*root));
    EXPECT_EQ(PackageNames(manager.GetPackages()),
              (std::vector<std::string>{"veltran-a", "veltran-c"}));

    // One private folder for the run, with the copies in it.
    const std::vector<std::string> folders = RpmFolders();
    ASSERT_EQ(folders.size(), 1u);
    // The folder's name is made from the template RPMS.XXXXXX: 5 fixed characters and 6 filled in,
    // hence 11.
    EXPECT_EQ(folders[0].rfind("RPMS.", 0), 0u);
    EXPECT_EQ(folders[0].size(), 11u);
    const std::string folder = tmp_.Join(folders[0]);
    EXPECT_EQ(manager.GetRpmDirectory(), folder);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits, so this demands access for
    // the owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(ListDirectory(folder), (std::vector<std::string>{"a.rpm", "c.rpm"}));
    EXPECT_EQ(std::string(manager.GetPackages()[1]->GetFilePath()), folder + "/c.rpm");

    std::vector<std::string> found;
    for (const std::string& line : log.Messages()) {
        // The capture can hold other messages of the load as well, so only those that begin with
        // "Found " are compared.
        if (line.rfind("Found ", 0) == 0) found.push_back(line);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"Found a.rpm: loading", "Found c.rpm: loading"}));
}

TEST_F(PackageManagerTest, ABundleWithoutRpmFilesMakesNoFolder) {
    // The suffix has to end the name, so x.rpm.txt does not count. The folder is made only once
    // there is something to put in it, and the result false tells the caller that nothing was
    // loaded.
    const auto root = Bundle({{"notes.txt", "text"}, {"x.rpm.txt", "text"}});
    PackageManager manager;
    EXPECT_FALSE(manager.LoadRpmEntries(*root));
    EXPECT_TRUE(manager.GetPackages().empty());
    EXPECT_TRUE(RpmFolders().empty());
}

TEST_F(PackageManagerTest, TheFolderGoesWithTheManagerWithEverythingInIt) {
    {
        // The manager is declared after root and is destroyed first at the closing brace, which is
        // the moment the folder has to vanish. The temporary stream below closes at the end of its
        // own statement, so the extra file is complete by then.
        const auto root = Bundle({{"a.rpm", Rpm("veltran-a")}});
        PackageManager manager;
        ASSERT_TRUE(manager.LoadRpmEntries(*root));
        // Something left in the folder by anyone goes too.
        std::ofstream(manager.GetRpmDirectory() + "/left-over") << "x";
        ASSERT_EQ(RpmFolders().size(), 1u);
    }
    EXPECT_TRUE(RpmFolders().empty());
}

TEST_F(PackageManagerTest, AFailingEntryEndsTheWalkAndKeepsWhatWasLoaded) {
    // The explicit length 10 counts two control bytes, a space and the seven letters of "damaged".
    // The bad entry stands between two good ones to show both sides of the failure: what came
    // before stays, what comes after is never reached.
    const auto root = Bundle({{"a.rpm", Rpm("veltran-a")},
                              {"broken.rpm", std::string("\x01\x02 damaged", 10)},
                              {"c.rpm", Rpm("veltran-c")}});
    {
        PackageManager manager;
        try {
            manager.LoadRpmEntries(*root);
            FAIL() << "no error";
        } catch (const FatalError& error) {
            EXPECT_STREQ(error.GetDescription(),
                         "Cannot read the RPM package broken.rpm (rpm exit status 1).");
        }
        EXPECT_EQ(PackageNames(manager.GetPackages()), std::vector<std::string>{"veltran-a"});
        // The damaged file had to be copied out before rpm could refuse it, so its absence here
        // shows that the failed load removed its own copy.
        EXPECT_EQ(ListDirectory(manager.GetRpmDirectory()), std::vector<std::string>{"a.rpm"});
    }
    EXPECT_TRUE(RpmFolders().empty());
}

TEST_F(PackageManagerTest, AnEntryMissingFromTheBundleIsAnError) {
    // The walk's folder is not the bundle the options name.
    const auto other = test_support::OpenZipBytes(test_support::BuildZip({{"x.rpm", "x"}}));
    // Only the side effect on the options is wanted, so the returned folder is dropped. The walk
    // then finds x.rpm in the other zip, but the extraction looks for it in this bundle, which
    // holds only y.rpm.
    Bundle({{"y.rpm", Rpm("veltran-a")}});
    PackageManager manager;
    try {
        manager.LoadRpmEntries(*other);
        FAIL() << "no error";
    } catch (const NoResourceError& error) {
        EXPECT_STREQ(error.GetDescription(), "Data file x.rpm is not found.");
    }
}

TEST_F(PackageManagerTest, AFolderThatCannotBeMadeIsAnError) {
    const std::string missing = tmp_.Join("missing");
    // The string is declared before the manager and so outlives it. Its path is never created,
    // which makes the creation of the private folder fail before any package is added.
    Options::tmpDir = missing.c_str();
    const auto root = Bundle({{"a.rpm", Rpm("veltran-a")}});
    PackageManager manager;
    try {
        manager.LoadRpmEntries(*root);
        FAIL() << "no error";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.GetDescription()),
                  "Failed to create temporary file '" + missing +
                      "/RPMS.XXXXXX': No such file or directory");
    }
    EXPECT_TRUE(manager.GetPackages().empty());
}

TEST_F(PackageManagerTest, HostileEntryNamesNeitherLeaveTheFolderNorRunAnything) {
    // Commands run in the test's working directory; a marker there would show one ran.
    const char* marker = "veltran-entry-ran";
    // A marker left by an earlier run would make the last check fail for the wrong reason, so the
    // test stops here if one exists.
    ASSERT_EQ(access(marker, F_OK), -1);
    // Names with a slash, a backslash, wildcards, brackets, braces or quotes are refused; spaces,
    // semicolons, dollar signs, backticks and a leading dash are accepted and must stay plain
    // text. The name ..rpm is loaded because one dot stands before the suffix, unlike the bare
    // .rpm of the first test.
    const struct {
        const char* name;
        bool loaded;
    } kCases[] = {
        {"../x.rpm", false},
        {"../../etc/x.rpm", false},
        {"sub/x.rpm", false},
        {"/x.rpm", false},
        {"..\\x.rpm", false},
        {"x;touch veltran-entry-ran;.rpm", true},
        {"$(touch veltran-entry-ran).rpm", true},
        {"`touch veltran-entry-ran`.rpm", true},
        {"*.rpm", false},
        {"a?.rpm", false},
        {"[ab].rpm", false},
        {"{a,b}.rpm", false},
        {"it's.rpm", false},
        {"\"q\".rpm", false},
        {"a b & c | cat > d.rpm", true},
        {"-rf.rpm", true},
        {"..rpm", true},
    };
    const std::string probe = Rpm("veltran-probe");
    std::vector<ZipMember> members;
    std::vector<std::string> loaded;
    for (const auto& c : kCases) {
        // The entries share the bytes of one package, so the accepted ones differ only in file
        // name. The count below therefore also shows that the manager keeps packages of equal name
        // and version side by side.
        members.emplace_back(c.name, probe);
        if (c.loaded) loaded.push_back(c.name);
    }
    const auto root = Bundle(members);
    test_support::LogCapture log;
    PackageManager manager;
    EXPECT_TRUE(manager.LoadRpmEntries(*root));

    ASSERT_EQ(manager.GetPackages().size(), loaded.size());
    for (Package* package : manager.GetPackages()) {
        EXPECT_EQ(Utf8Of(package->GetFullName()), "veltran-probe-2.1-3");
        EXPECT_EQ(package->GetSize(), 0u);
        DependencyList dependencies;
        package->GetDependencies(dependencies);
        EXPECT_FALSE(dependencies.empty());  // rpm's own features
    }
    // The comparison depends on order, and the table is not sorted by name, so the expected names
    // are sorted to match the listing.
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(ListDirectory(manager.GetRpmDirectory()), loaded);
    EXPECT_EQ(RpmFolders().size(), 1u);
    EXPECT_EQ(ListDirectory(bundles_.path()), std::vector<std::string>{"bundle.zip"});
    EXPECT_EQ(access(marker, F_OK), -1);

    std::vector<std::string> skipped;
    for (const auto& c : kCases) {
        if (!c.loaded)
            skipped.push_back(std::string("Skipped ") + c.name + ": not a plain file name");
    }
    // The whole log is compared, in bundle order: one message for each refused name and no others.
    // The table's own order serves here, so this list must not be sorted.
    EXPECT_EQ(log.Messages(), skipped);
}

TEST_F(PackageManagerTest, LoadsTheDescriptionsOfAnUninstallRecord) {
    // The root's children are taken in document order if their name is exactly "package": b and a
    // match, while Package with a capital does not. The second one has no version, which is no
    // error.
    const test_support::LoadResult record = test_support::LoadXmlText(
        "<install-transaction><package name=\"b\" version=\"1\"/><reg-value/>"
        "<custom-file dir=\"/x\" name=\"y\"/><package name=\"a\"/><Package name=\"c\"/>"
        "</install-transaction>");
    ASSERT_TRUE(record.ok);
    PackageManager manager;
    manager.LoadDescriptions(*record.root);
    EXPECT_EQ(PackageNames(manager.GetPackages()), (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(manager.GetPackages()[0]->IsLocalRpm());
    // Descriptions need no files, so this way of loading must not create the private folder.
    EXPECT_TRUE(RpmFolders().empty());
}

}  // namespace
