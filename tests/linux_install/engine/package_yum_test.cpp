/*
 * Checks a package whose data is parsed from what yum prints. A test registers replies with the
 * fake yum, creates a package from a name or a capability, and compares its answers with the
 * commands that the scope recorded. Creation runs nothing; the first query runs yum, from its
 * cache first and from the repositories if that yields nothing, and later queries use the kept
 * answers. Replies must therefore be registered before the first query.
 */
#include "linux_install/engine/package_yum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/linux_install/engine/fake_yum.h"
#include "tests/linux_install/engine/install_method_scope.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/package_texts.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::Utf8Of;
using Strings = std::vector<std::string>;

// "yum info gcc" as yum prints it, a description over three lines.
const char kGccInfo[] =
    "Loaded plugins: fastestmirror\n"
    "Loading mirror speeds from cached hostfile\n"
    "Available Packages\n"
    "Name        : gcc\n"
    "Arch        : x86_64\n"
    "Version     : 4.8.5\n"
    "Release     : 44.el7\n"
    "Size        : 19 M\n"
    "Repo        : base/7/x86_64\n"
    "Summary     : Various compilers (C, C++, Objective-C, Java, ...)\n"
    "URL         : http://gcc.gnu.org\n"
    "License     : GPLv3+ and GPLv3+ with exceptions\n"
    "Description : The gcc package contains the GNU Compiler Collection version 4.8.\n"
    "            : You'll need this package in order to compile C code.\n"
    "            : It is the last line.\n"
    "\n";

// Two packages in the block, and a block behind it that is not read.
const char kLibInfo[] =
    "Installed Packages\n"
    "Name        : libfoo\n"
    "Version     : 1.2\n"
    "Release     : 3.el7\n"
    "Size        : 127 k\n"
    "Summary     : Foo library\n"
    "Description : Foo.\n"
    "\n"
    "Name        : libfoo32\n"
    "Arch        : i686\n"
    "Version     : 1.1\n"
    "Size        : 2 M\n"
    "Available Packages\n"
    "Name        : libfoo-next\n"
    "Size        : 9 M\n";

// The first lines are noise that must not be taken for a provider. The first real entry,
// libfoo-1.2-3.el7.x86_64, is the answer; libbar behind it is not used.
const char kWhatProvides[] =
    "Could not retrieve mirrorlist http://mirrorlist.example.org/?release=7 error was: timeout\n"
    "PYCURL ERROR 6 - \"Couldn't resolve host 'mirrorlist.example.org'\"\n"
    "   indented: not an entry\n"
    "libfoo-1.2-3.el7.x86_64 : Foo library\n"
    "Repo        : base\n"
    "Matched from:\n"
    "Provides    : libfoo.so.1()(64bit)\n"
    "\n"
    "libbar-1.0-1.el7.x86_64 : Bar library\n";

class PackageYumTest : public ::testing::Test {
protected:
    // The replies carry English labels such as Name and Size. A German environment shows that the
    // LANG=C in front of the expected commands does not come from the caller's own setting.
    void SetUp() override { lang_.Set("de_DE.UTF-8"); }

    test_support::FakeDriverScope driver_;
    test_support::TempDir root_;
    // Built from root_'s path, so root_ has to stay declared above it: members are initialised in
    // the order of their declaration.
    test_support::InstallMethodScope scope_{root_.path()};
    test_support::ScopedEnv lang_{"LANG"};
    test_support::FakeYum yum_;
    test_support::LogCapture log_;
};

TEST_F(PackageYumTest, ReadsAnInfoBlockFromTheCacheFirst) {
    // Replies are keyed by the arguments without quotes, whereas the recorded commands show the
    // quotes given to the shell.
    yum_.Reply("-C info gcc", kGccInfo);
    std::unique_ptr<Package> package = CreatePackageYUM("gcc", kYumSpecName);
    EXPECT_EQ(scope_.commands, Strings{});  // nothing runs when it is made
    // This first query is what runs yum. For a package found by name, the file path is the name to
    // hand to the installer, not a path on disk.
    EXPECT_STREQ(package->GetFilePath(), "gcc");
    EXPECT_EQ(scope_.commands, Strings{"LANG=C yum -C info 'gcc'"});
    EXPECT_EQ(Utf8Of(package->GetName()), "gcc");
    EXPECT_EQ(Utf8Of(package->GetVersion()), "4.8.5");
    EXPECT_EQ(Utf8Of(package->GetRelease()), "44.el7");
    EXPECT_EQ(Utf8Of(package->GetSummary()), "Various compilers (C, C++, Objective-C, Java, ...)");
    // The continuation lines start with blanks and a colon; both are dropped and the pieces are
    // joined by one space.
    EXPECT_EQ(Utf8Of(package->GetDescription()),
              "The gcc package contains the GNU Compiler Collection version 4.8. You'll need "
              "this package in order to compile C code. It is the last line.");
    // 19 M is 19 times 1048576, that is 19922944.
    EXPECT_EQ(package->GetSize(), 19u * 1048576u);
    EXPECT_STREQ(package->GetFilePath(), "gcc");
    EXPECT_EQ(scope_.commands.size(), 1u);  // every answer was kept

    // The vendor is never filled: asking for it runs yum again, once.
    EXPECT_EQ(Utf8Of(package->GetVendor()), "");
    // The second request runs nothing more, so a field that stayed empty is remembered as asked
    // for. Without that, each query for the vendor would start yum again.
    EXPECT_EQ(Utf8Of(package->GetVendor()), "");
    EXPECT_EQ(scope_.commands.size(), 2u);
    // That second reading replaced the texts rather than adding to them.
    EXPECT_EQ(Utf8Of(package->GetVersion()), "4.8.5");
    // Had the second reading been added to the first, the texts would appear twice, much as two
    // packages in one block give the version "1.2 1.1" in a later test.
    EXPECT_EQ(Utf8Of(package->GetSummary()), "Various compilers (C, C++, Objective-C, Java, ...)");
    EXPECT_EQ(Utf8Of(package->GetFullName()), "gcc-4.8.5-44.el7");
    EXPECT_FALSE(package->IsLocalRpm());
    DependencyList dependencies;
    package->GetDependencies(dependencies);
    // The entry put in beforehand must disappear: a yum package reports no conflicts and clears
    // what the caller passed.
    std::vector<PackageConflict> conflicts = {{"stale", 0, ""}};
    package->GetConflicts(conflicts);
    EXPECT_TRUE(dependencies.empty());
    EXPECT_TRUE(conflicts.empty());
    EXPECT_NE(log_.Text().find("POpen(LANG=C yum -C info 'gcc') success, result: "),
              std::string::npos);
    EXPECT_NE(log_.Text().find(" Name        : gcc\n"), std::string::npos);
}

TEST_F(PackageYumTest, AsksTheRepositoriesWhenTheCacheKnowsNothing) {
    // This reply names no package block, so the cache counts as not knowing the package and the
    // second command follows.
    yum_.Reply("-C info gcc", "Loaded plugins: fastestmirror\n", 1);
    yum_.Reply("info gcc", kGccInfo);
    std::unique_ptr<Package> package = CreatePackageYUM("gcc", kYumSpecName);
    EXPECT_EQ(package->GetSize(), 19u * 1048576u);
    // The two blanks in the second command are where -C stood.
    EXPECT_EQ(scope_.commands, (Strings{"LANG=C yum -C info 'gcc'", "LANG=C yum  info 'gcc'"}));

    // With no block at all the spec is still the name to install.
    std::unique_ptr<Package> unknown = CreatePackageYUM("nothing-like-it", kYumSpecName);
    EXPECT_STREQ(unknown->GetFilePath(), "nothing-like-it");
    EXPECT_EQ(unknown->GetSize(), 0u);
    EXPECT_EQ(Utf8Of(unknown->GetSummary()), "");
}

TEST_F(PackageYumTest, ResolvesACapabilityPastMirrorNoise) {
    yum_.Reply("-q -C whatprovides libfoo.so.1", kWhatProvides);
    yum_.Reply("-C info libfoo-1.2-3.el7.x86_64", kLibInfo);
    // A capability takes two steps: whatprovides turns it into a package name, then info is asked
    // about that name.
    std::unique_ptr<Package> package = CreatePackageYUM("libfoo.so.1", kYumSpecCapability);
    EXPECT_STREQ(package->GetFilePath(), "libfoo32");  // the last name of the block
    EXPECT_EQ(scope_.commands, (Strings{"LANG=C yum -q -C whatprovides 'libfoo.so.1'",
                                        "LANG=C yum -C info 'libfoo-1.2-3.el7.x86_64'"}));
    // Within the block a later size replaces an earlier one, so 2 M wins over 127 k and gives
    // 2097152. The 9 M stands behind the next heading and is not read.
    EXPECT_EQ(package->GetSize(), 2u * 1048576u);
    // Versions are collected instead, joined by a space in the order of the block, while name and
    // size keep the last value.
    EXPECT_EQ(Utf8Of(package->GetVersion()), "1.2 1.1");
    EXPECT_EQ(Utf8Of(package->GetSummary()), "Foo library");
    EXPECT_EQ(Utf8Of(package->GetName()), "libfoo32");
    EXPECT_NE(log_.Text().find("Resolved package that provides (libfoo.so.1), the name is "
                               "libfoo-1.2-3.el7.x86_64 \n"),
              std::string::npos);
}

TEST_F(PackageYumTest, ReadsSizesInTheirUnits) {
    // A capital K multiplies by 1024, so 1.5 K is 1536, and M by 1048576, so 2.5 M is 2621440. A
    // lower-case k leaves the number as it is, as does a missing unit. Values that are negative,
    // not a number or too large become 0.
    const std::pair<const char*, uint64_t> kCases[] = {
        {"Size        : 127 k", 127},
        {"Size        : 1.5 K", 1536},
        {"Size        : 19 M", 19 * 1048576},
        {"Size        : 2.5 M", 2621440},
        {"Size        : 300", 300},
        // No 64-bit count holds these.
        {"Size        : 1e30 M", 0},
        {"Size        : nan", 0},
        {"Size        : -5 k", 0},
    };
    for (const auto& [line, size] : kCases) {
        SCOPED_TRACE(line);
        yum_.Reply("-C info size", std::string("Available Packages\n") + line + "\n");
        // Each round needs a new package, since one that has read its size keeps it.
        std::unique_ptr<Package> package = CreatePackageYUM("size", kYumSpecName);
        EXPECT_EQ(package->GetSize(), size);
    }
}

TEST_F(PackageYumTest, AsksAgainWhileNoProviderIsKnownAndRefusesUnknownKinds) {
    // Only the request without -C has a reply, so the cached search finds no provider and the
    // repositories are asked.
    yum_.Reply("-q whatprovides libnew.so.2", "libnew-2.0-1.x86_64 : New\n");
    yum_.Reply("info libnew-2.0-1.x86_64", "Available Packages\nName        : libnew\n");
    std::unique_ptr<Package> package = CreatePackageYUM("libnew.so.2", kYumSpecCapability);
    EXPECT_STREQ(package->GetFilePath(), "libnew");
    // Once the provider had to come from the repositories, info goes there directly as well: three
    // commands, with no cached info among them.
    EXPECT_EQ(scope_.commands, (Strings{"LANG=C yum -q -C whatprovides 'libnew.so.2'",
                                        "LANG=C yum -q whatprovides 'libnew.so.2'",
                                        "LANG=C yum  info 'libnew-2.0-1.x86_64'"}));

    scope_.commands.clear();
    // 7 is neither a name nor a capability. No command runs, the refusal is logged, and the spec
    // itself still serves as the file path.
    std::unique_ptr<Package> odd = CreatePackageYUM("odd", 7);
    EXPECT_STREQ(odd->GetFilePath(), "odd");
    EXPECT_EQ(scope_.commands, Strings{});
    EXPECT_NE(log_.Text().find("PackageYUM::ResolveSpec(odd, 7) failed: unknown spec type"),
              std::string::npos);
}

}  // namespace
