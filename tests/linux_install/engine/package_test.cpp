/*
 * Checks how a package description is read from XML, named in full and written back, and how a
 * dependency's name is rewritten when it is built. The description tests turn an element into a
 * package and query it. The rewriting tests first set one fact about the machine, such as its
 * kernel release, then build a dependency and read its name. Those facts live outside the
 * dependency, so they must be in place before it is constructed.
 */
#include "linux_install/engine/package.h"

#include <gtest/gtest.h>

#include <string>

#include "core/xml/xml_tag.h"
#include "linux_install/driver/services/kernel_info_detail.h"
#include "linux_install/engine/name_dependency.h"
#include "linux_install/engine/name_dependency_detail.h"
#include "linux_install/engine/package_descr.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/package_texts.h"
#include "tests/support/xml_trees.h"

namespace {

using test_support::DescribeTree;
using test_support::Fake;
using test_support::ParseXml;
using test_support::Utf8Of;
using test_support::XmlTree;

// Builds a new dependency on each call, so the result follows the machine facts set just before.
// The length -1 makes the string read up to its terminating null, and US_INV limits the name to
// ICU's invariant characters, which the plain ASCII names here satisfy.
std::string Rewritten(const char* name) {
    return Utf8Of(NameDependency(Processor::String(name, -1, US_INV)).GetName());
}

class PackageTest : public ::testing::Test {
protected:
    test_support::FakeDriverScope driver_;
};

TEST_F(PackageTest, ADescriptionAnswersItsAttributesAndRequirements) {
    const XmlTree element = ParseXml(
        "<package name=\"veltran-agent\" version=\"12.5\" release=\"7\">"
        "<dependency name=\"dkms\"/><dependency/><dependency name=\"\"/><note name=\"x\"/>"
        "<dependency name=\"/bin/sh\"/></package>");
    std::unique_ptr<Package> package = CreatePackageDescr(*element);
    EXPECT_EQ(Utf8Of(package->GetName()), "veltran-agent");
    EXPECT_EQ(Utf8Of(package->GetVersion()), "12.5");
    EXPECT_EQ(Utf8Of(package->GetRelease()), "7");
    // The element carries no such data, so these fields answer with an empty text instead of
    // failing.
    for (const int32_t field : {kPackageSummary, kPackageDescription, kPackageVendor})
        EXPECT_TRUE(package->Query(field).isEmpty()) << field;
    EXPECT_EQ(package->GetSize(), 0u);
    EXPECT_EQ(package->GetFilePath(), nullptr);
    EXPECT_FALSE(package->IsLocalRpm());
    // The entry put in beforehand shows that a description leaves the caller's list alone. A yum
    // package differs: it empties the list.
    std::vector<PackageConflict> conflicts = {{"kept", 0, ""}};
    package->GetConflicts(conflicts);
    EXPECT_EQ(conflicts, (std::vector<PackageConflict>{{"kept", 0, ""}}));

    DependencyList dependencies;
    package->GetDependencies(dependencies);
    package->GetDependencies(dependencies);  // appends copies again
    // Of the four dependency elements only two count, since one has no name and one an empty name;
    // the note is ignored as well. Two calls times two names give four entries, and index 3 is the
    // last of the second call.
    ASSERT_EQ(dependencies.size(), 4u);
    EXPECT_EQ(Utf8Of(dependencies[0]->GetName()), "dkms");
    EXPECT_EQ(Utf8Of(dependencies[1]->GetName()), "/bin/sh");
    EXPECT_EQ(Utf8Of(dependencies[3]->GetName()), "/bin/sh");
}

TEST_F(PackageTest, TheFullNameLeavesOutEmptyParts) {
    // Name, version and release are joined by dashes, and an empty part takes its dash with it. A
    // package with release 7 and no version is therefore "gcc-7", which reads the same as one with
    // version 7 and no release.
    const struct {
        const char* element;
        const char* full_name;
    } kCases[] = {
        {"<package name=\"gcc\" version=\"4.8.5\" release=\"44.el7\"/>", "gcc-4.8.5-44.el7"},
        {"<package name=\"gcc\" release=\"7\"/>", "gcc-7"},
        {"<package name=\"gcc\" version=\"4.8.5\"/>", "gcc-4.8.5"},
        {"<package name=\"gcc\"/>", "gcc"},
        {"<package/>", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Utf8Of(CreatePackageDescr(*ParseXml(c.element))->GetFullName()), c.full_name)
            << c.element;
}

TEST_F(PackageTest, WritesItselfAsAPackageElementWithItsDependencies) {
    const XmlTree element = ParseXml(
        "<package name=\"a\" release=\"2\" extra=\"dropped\"><dependency name=\"b\"/>"
        "<dependency name=\"c\"/></package>");
    // Only known attributes are written: "extra" is lost, while the version the element lacked
    // comes back as an empty attribute.
    const std::unique_ptr<Common::XmlTag> xml = CreatePackageDescr(*element)->ToXml();
    EXPECT_EQ(DescribeTree(xml.get()),
              "package{name=\"a\" release=\"2\" version=\"\"}"
              "[\"\" dependency{name=\"b\"}[\"\"] \"\" dependency{name=\"c\"}[\"\"] \"\"]");
    // Read back, it is the same package.
    EXPECT_EQ(DescribeTree(CreatePackageDescr(*xml)->ToXml().get()), DescribeTree(xml.get()));
}

TEST_F(PackageTest, RewritesTheSnapshotModulePackageForKernelsFrom26) {
    // The major number decides first: 5.4 is newer than 2.6 although its minor number is smaller.
    // An empty release counts as an old kernel.
    const struct {
        const char* release;
        const char* name;
    } kCases[] = {
        {"2.4.21-4.EL", "blkshot_modules"},   {"2.6.9-89.EL", "blkshot26_modules"},
        {"3.10.0-1160", "blkshot26_modules"}, {"5.4.0-42-generic", "blkshot26_modules"},
        {"2.5", "blkshot_modules"},           {"", "blkshot_modules"},  // uname failed
    };
    for (const auto& c : kCases) {
        Driver::detail::SetKernelReleaseForTesting(c.release);
        EXPECT_EQ(Rewritten("blkshot_modules"), c.name) << c.release;
    }
    EXPECT_EQ(Rewritten("blkshot_modules2"), "blkshot_modules2");
    EXPECT_EQ(Rewritten("Blkshot_modules"), "Blkshot_modules");
}

TEST_F(PackageTest, RewritesTheCLibraryPackageForLibrariesBefore232) {
    // The parts compare as numbers, not as text: 2.17 is newer than 2.3.2 because 17 is greater
    // than 3, while a text comparison would call it older. The limit itself, 2.3.2, already keeps
    // the plain name.
    const struct {
        const char* glibc;
        const char* name;
    } kCases[] = {
        {"2.3.1", "veltran-glibc-compat"}, {"2.2", "veltran-glibc-compat"},
        {"", "veltran-glibc-compat"},  // unknown counts as old
        {"2.3.2", "veltran-glibc"},        {"2.17", "veltran-glibc"},
    };
    for (const auto& c : kCases) {
        Fake().glibc_version = c.glibc;
        EXPECT_EQ(Rewritten("veltran-glibc"), c.name) << c.glibc;
    }
}

TEST_F(PackageTest, RewritesDkmsUnderShellsOfVersionOneAndTwo) {
    // The command's output is taken as the shell's version. Just 1 and 2 change the name; no
    // output, or text that is no number, leaves it as it is.
    const struct {
        const char* command;
        const char* name;
    } kCases[] = {
        {"echo 2", "dkms20"}, {"echo 1", "dkms20"}, {"echo 3", "dkms"},
        {"echo 0", "dkms"},   {"true", "dkms"},  // a shell without the variable
        {"echo x", "dkms"},
    };
    for (const auto& c : kCases) {
        Engine::detail::SetShellVersionCommandForTesting(c.command);
        EXPECT_EQ(Rewritten("dkms"), c.name) << c.command;
    }
    // The machine's own bash is of version 4 or later.
    Engine::detail::SetShellVersionCommandForTesting(nullptr);
    EXPECT_EQ(Rewritten("dkms"), "dkms");
}

TEST_F(PackageTest, ACloneIsRewrittenAgainFromTheStoredName) {
    Fake().glibc_version = "2.2";
    const NameDependency first(Processor::String(u"veltran-glibc"));
    const NameDependency second(Processor::String(u"veltran-glibc"));
    EXPECT_EQ(first.GetName(), second.GetName());
    // The library now counts as new, yet the clone keeps the compat name. It starts from the
    // stored "veltran-glibc-compat", which is not the name that gets rewritten; a dependency built
    // from "veltran-glibc" at this point would keep that name.
    Fake().glibc_version = "2.17";
    EXPECT_EQ(Utf8Of(first.Clone()->GetName()), "veltran-glibc-compat");
    EXPECT_EQ(DescribeTree(first.ToXml().get()), "dependency{name=\"veltran-glibc-compat\"}[\"\"]");
}

TEST_F(PackageTest, ADependencyIsSatisfiedByTheExactNameOnly) {
    const std::unique_ptr<Package> package =
        CreatePackageDescr(*ParseXml("<package name=\"Agent\" version=\"1\"/>"));
    // The comparison uses the package's name, not its full name, so "Agent-1" below does not match
    // even though it is what GetFullName would give. Case and trailing blanks count too.
    EXPECT_TRUE(NameDependency(Processor::String(u"Agent")).IsSatisfiedBy(*package));
    for (const char16_t* other : {u"agent", u"AGENT", u"Agent-1", u"Agent ", u""})
        EXPECT_FALSE(NameDependency(Processor::String(other)).IsSatisfiedBy(*package));
}

}  // namespace
