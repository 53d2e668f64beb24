/*
 * Checks the package object that CreatePackageRPM makes from one entry of the bundle. The entry is
 * copied into a folder given by the caller, rpm is asked once for all the fields, and the object
 * then answers from memory and deletes its copy when it is destroyed. Most tests load the same
 * made-up package, whose texts, requirements and conflicts are chosen to upset careless parsing.
 * The others look at failures and at paths that a shell could misread.
 */
#include "linux_install/engine/package_rpm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/xml/xml_tag.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/services/kernel_info_detail.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/name_dependency.h"
#include "linux_install/engine/name_dependency_detail.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/package_texts.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rpms.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::ListDirectory;
using test_support::RpmPackage;
using test_support::TempDir;
using test_support::TestRpm;
using test_support::Utf8Of;

// The values here are repeated as expected results below, so a change has to be made in both
// places. The no-break spaces, the quotes, the blank line and the non-ASCII letter test the way
// texts are passed through; the 1000 bytes of data.bin are the size the package reports.
RpmPackage Probe() {
    RpmPackage probe;
    probe.name = "veltran-probe";
    probe.version = "1.0.3";
    probe.release = "7.el7";
    probe.summary = "Probe\xc2\xa0of the\xc2\xa0tests";
    probe.description = "First line.\nSecond 'line', with \xc3\xa9.\n\nLast line.";
    // Two of these names, dkms and blkshot_modules, are rewritten by GetDependencies, and
    // veltran-lib loses its version there. The scriptlet below adds a requirement of its own,
    // /bin/sh.
    probe.requirements = {"bash", "dkms", "blkshot_modules", "veltran-lib >= 2"};
    probe.provides = {"veltran-probe-capability"};
    // rpm keeps conflicts sorted by name: one that holds a ';' stands before a ranged one.
    probe.conflicts = {"old-probe", "probe-legacy < 2.1", "probe-a;probe-legacy"};
    probe.scriptlets = {{"post", "exit 0"}};
    probe.files = {{"/opt/veltran-test/probe/data.bin", std::string(1000, 'x')}};
    return probe;
}

// What the system's rpm itself says of a field of a package file.
std::string RpmSays(const std::string& path, const std::string& format) {
    // The program is named without a folder, so it has to be looked up on the search path.
    test_support::RunOptions options;
    options.search_path = true;
    return test_support::RunProgram("rpm", {"-qp", path, "--queryformat", format}, options).out;
}

class PackageRpmTest : public ::testing::Test {
protected:
    // A package container holding `members` at the options' bundle path (stored filler makes
    // it as long as the 4096 bytes of a container's header).
    void UseBundle(std::vector<test_support::ZipMember> members) {
        // The filler goes last and is never asked for by name, so it only adds length.
        members.emplace_back("filler", std::string(4096, '\0'), 0);
        bundle_ = tmp_.WriteFile("bundle.zip", test_support::BuildZip(members));
        Options::packagesBundle = bundle_.c_str();
    }

    std::unique_ptr<Package> LoadProbe() {
        // probe_path_ stays the path of the original file, while the package refers to its copy,
        // dir_/probe.rpm. Tests that query rpm themselves or compare bytes use the original.
        probe_path_ = TestRpm(Probe());
        UseBundle({{"probe.rpm", test_support::ReadFileOrDie(probe_path_)}});
        return CreatePackageRPM(u"probe.rpm", dir_);
    }

    test_support::FakeDriverScope driver_;
    test_support::PrivateRpmHome home_;
    TempDir tmp_;
    // Built from tmp_, so it has to be declared after it: members are initialised in the order of
    // declaration.
    std::string dir_ = tmp_.Join("rpms");
    std::string bundle_;
    std::string probe_path_;

    // Makes the folder that LoadProbe copies into. A test that changes dir_ afterwards has to make
    // the new folder itself.
    void SetUp() override { ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0); }
};

TEST_F(PackageRpmTest, AnswersTheFieldsOfTheFile) {
    const std::unique_ptr<Package> package = LoadProbe();
    EXPECT_EQ(Utf8Of(package->GetName()), "veltran-probe");
    EXPECT_EQ(Utf8Of(package->GetVersion()), "1.0.3");
    EXPECT_EQ(Utf8Of(package->GetRelease()), "7.el7");
    EXPECT_EQ(Utf8Of(package->GetFullName()), "veltran-probe-1.0.3-7.el7");
    // No-break spaces become plain ones; the description keeps its lines.
    EXPECT_EQ(Utf8Of(package->GetSummary()), "Probe of the tests");
    EXPECT_EQ(Utf8Of(package->GetDescription()),
              "First line.\nSecond 'line', with \xc3\xa9.\n\nLast line.");
    EXPECT_EQ(package->GetSize(), 1000u);
    EXPECT_EQ(std::string(package->GetFilePath()), dir_ + "/probe.rpm");
    EXPECT_TRUE(package->IsLocalRpm());
    // The entry put in beforehand must be gone afterwards, which shows that GetConflicts replaces
    // the list and does not append to it.
    std::vector<PackageConflict> conflicts = {{"replaced", 0, ""}};
    package->GetConflicts(conflicts);
    // Each conflict with its own range, whatever its name holds.
    EXPECT_EQ(conflicts, (std::vector<PackageConflict>{{"old-probe", 0, ""},
                                                       {"probe-a;probe-legacy", 0, ""},
                                                       {"probe-legacy", 2, "2.1"}}));
}

TEST_F(PackageRpmTest, RequirementsComeInRpmsOrderWithTheNameRewrites) {
    // Both settings pin what the name rewrites depend on, so that the result does not vary with
    // the kernel and shell of the machine that runs the test.
    Driver::detail::SetKernelReleaseForTesting("3.10.0-1160.el7.x86_64");
    Engine::detail::SetShellVersionCommandForTesting("echo 2");
    const std::unique_ptr<Package> package = LoadProbe();

    std::vector<std::string> expected;
    const std::string listed = RpmSays(probe_path_, "[%{REQUIRENAME}\n]");
    // Each name ends in a newline, so the search stops after the last one without adding an empty
    // name. For "a\nb\n" it finds ends at 1 and 3, takes "a" and "b", and gets npos when it starts
    // at 4.
    for (size_t start = 0, end; (end = listed.find('\n', start)) != std::string::npos;
         start = end + 1)
        expected.push_back(listed.substr(start, end - start));
    // The expected list comes from rpm, with its order and any repeated names, and only the two
    // rewrites are applied to it. Requirements that rpm adds by itself need no upkeep here.
    for (std::string& name : expected) {
        if (name == "dkms") name = "dkms20";
        if (name == "blkshot_modules") name = "blkshot26_modules";
    }
    DependencyList dependencies;
    // If the null entry survived, the loop below would dereference it, and the names would be off
    // by one.
    dependencies.push_back(nullptr);  // emptied first
    package->GetDependencies(dependencies);
    std::vector<std::string> names;
    for (const auto& dependency : dependencies) names.push_back(Utf8Of(dependency->GetName()));
    EXPECT_EQ(names, expected);
    // Capabilities stay names like any other: the scriptlet's shell, rpm's features, a
    // versioned requirement without its version.
    for (const char* name : {"bash", "/bin/sh", "veltran-lib", "dkms20", "blkshot26_modules"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The rpmlib entries are matched by their prefix, since which of them appear depends on the
    // rpm that built the file.
    EXPECT_NE(std::find_if(names.begin(), names.end(),
                           [](const std::string& n) { return n.rfind("rpmlib(", 0) == 0; }),
              names.end());

    // What the package provides satisfies no requirement: only its name does.
    const NameDependency by_name(Processor::String(u"veltran-probe"));
    const NameDependency by_capability(Processor::String(u"veltran-probe-capability"));
    EXPECT_TRUE(by_name.IsSatisfiedBy(*package));
    EXPECT_FALSE(by_capability.IsSatisfiedBy(*package));
}

TEST_F(PackageRpmTest, WritesItselfWithItsRequirements) {
    const std::unique_ptr<Package> package = LoadProbe();
    const std::unique_ptr<Common::XmlTag> xml = package->ToXml();
    EXPECT_EQ(xml->Name, "package");
    EXPECT_EQ(xml->GetAttributeString("name", ""), "veltran-probe");
    EXPECT_EQ(xml->GetAttributeString("version", ""), "1.0.3");
    EXPECT_EQ(xml->GetAttributeString("release", ""), "7.el7");
    DependencyList dependencies;
    package->GetDependencies(dependencies);
    // The expected children come from GetDependencies and not from Probe(), so the test holds
    // whatever the name rewrites give on this machine. The count is asserted first because the
    // loop indexes both lists.
    ASSERT_EQ(xml->Children.size(), dependencies.size());
    for (size_t i = 0; i < dependencies.size(); ++i) {
        EXPECT_EQ(xml->Children[i]->Name, "dependency");
        EXPECT_EQ(xml->Children[i]->GetAttribute("name", u""), ToUtf16(dependencies[i]->GetName()));
    }
}

TEST_F(PackageRpmTest, OneQueryReadsEveryField) {
    // The capture has to start before the load, since that is when the one query runs.
    test_support::LogCapture log(3);
    const std::unique_ptr<Package> package = LoadProbe();
    const std::string path = package->GetFilePath();
    // Other messages may be logged too, so only those that start with a call of rpm are kept. The
    // log is read anew at each call, which lets the last line of the test count again.
    const auto rpm_queries = [&log] {
        std::vector<std::string> queries;
        for (const std::string& message : log.Messages())
            if (message.find("POpen(rpm ") == 0) queries.push_back(message);
        return queries;
    };
    const std::vector<std::string> messages = rpm_queries();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].find("POpen(rpm -qp --queryformat '"), 0u) << messages[0];
    // The double dash ends rpm's options, so a path that begins with a dash would still be taken
    // as a file. The path stands in single quotes as one argument.
    EXPECT_NE(messages[0].find("' -- '" + path + "') -> ('veltran-probe' "), std::string::npos)
        << messages[0];
    // Nothing is asked of rpm again: the file may go.
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(Utf8Of(package->GetFullName()), "veltran-probe-1.0.3-7.el7");
    EXPECT_EQ(Utf8Of(package->GetSummary()), "Probe of the tests");
    EXPECT_EQ(Utf8Of(package->GetVendor()), "(none)");
    EXPECT_EQ(package->GetSize(), 1000u);
    DependencyList dependencies;
    package->GetDependencies(dependencies);
    EXPECT_FALSE(dependencies.empty());
    std::vector<PackageConflict> conflicts;
    package->GetConflicts(conflicts);
    EXPECT_EQ(conflicts.size(), 3u);
    EXPECT_EQ(rpm_queries().size(), 1u);
}

TEST_F(PackageRpmTest, TheCopyGoesWithThePackage) {
    std::unique_ptr<Package> package = LoadProbe();
    // First the copy is there and equal to the original byte for byte; then reset() destroys the
    // package, and the folder must be empty while the original is left alone.
    EXPECT_EQ(ListDirectory(dir_), std::vector<std::string>{"probe.rpm"});
    EXPECT_EQ(test_support::ReadFileOrDie(package->GetFilePath()),
              test_support::ReadFileOrDie(probe_path_));
    package.reset();
    EXPECT_TRUE(ListDirectory(dir_).empty());
}

TEST_F(PackageRpmTest, AFileRpmCannotReadFailsTheLoadAndLeavesNothing) {
    static const char kDamaged[] = "\x00\x01\x02 not a package";
    // The text starts with a zero byte, so a string made from the bare pointer would be empty. The
    // size is passed instead, less one for the terminator.
    UseBundle({{"broken.rpm", std::string(kDamaged, sizeof kDamaged - 1)}});
    try {
        CreatePackageRPM(u"broken.rpm", dir_);
        FAIL() << "no error";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.GetDescription(),
                     "Cannot read the RPM package broken.rpm (rpm exit status 1).");
    }
    // No package object came into being that could delete the copy later, so the failing call has
    // to clean up before it throws.
    EXPECT_TRUE(ListDirectory(dir_).empty());
}

TEST_F(PackageRpmTest, PassesOnTheErrorsOfTheExtraction) {
    UseBundle({{"other.rpm", "x"}});
    try {
        // The folder exists and the bundle is readable; only the entry is absent. The error type
        // differs from that of a damaged file, so a caller can tell the two apart.
        CreatePackageRPM(u"missing.rpm", dir_);
        FAIL() << "no error";
    } catch (const NoResourceError& error) {
        EXPECT_STREQ(error.GetDescription(), "Data file missing.rpm is not found.");
    }
    EXPECT_THROW(CreatePackageRPM(u"other.rpm", tmp_.Join("no-such-dir")), FatalError);
}

TEST_F(PackageRpmTest, APathWithShellCharactersReachesRpmAsOneArgument) {
    // Commands run in the test's working directory; a marker there would show one ran.
    const char* marker = "veltran-shell-ran";
    ASSERT_EQ(access(marker, F_OK), -1);
    // The name contains no slash, so it is a single folder however odd it looks. Unquoted, its
    // spaces would split the argument and the $( ) or the backticks would create the marker.
    dir_ = tmp_.Join(std::string("rpm dir $(touch ") + marker + ")`touch " + marker +
                     "`;x & y | z > w");
    // SetUp made only the earlier dir_, so the new one is made here before the load.
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    const std::unique_ptr<Package> package = LoadProbe();
    EXPECT_EQ(Utf8Of(package->GetFullName()), "veltran-probe-1.0.3-7.el7");
    EXPECT_EQ(package->GetSize(), 1000u);
    DependencyList dependencies;
    package->GetDependencies(dependencies);
    EXPECT_FALSE(dependencies.empty());
    // Checked after the getters as well as the load, so that a command started by any of these
    // calls would be noticed.
    EXPECT_EQ(access(marker, F_OK), -1);
}

}  // namespace
