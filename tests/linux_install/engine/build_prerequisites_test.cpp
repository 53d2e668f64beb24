/*
 * Checks which packages a kernel module build is said to need and how the missing ones are
 * installed through yum. The tests choose the kernel release, build a module tree under a
 * temporary root and record small made-up packages in a private rpm database, which together
 * decide the list of names. A fake yum answers the install calls and records them, while the fake
 * driver services supply dialog answers and keep the dialogs shown. The release has to be set
 * before a module tree is made, because the tree's path contains it.
 */
#include "linux_install/engine/build_prerequisites.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/services/kernel_info_detail.h"
#include "linux_install/engine/installer_detail.h"
#include "tests/linux_install/engine/fake_yum.h"
#include "tests/linux_install/engine/install_method_scope.h"
#include "tests/support/assert_capture.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rpms.h"

namespace {

using Strings = std::vector<std::string>;
using test_support::Fake;
using test_support::RpmPackage;

RpmPackage Owner(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& files) {
    RpmPackage package;
    package.name = name;
    package.version = "1";
    package.release = "1";
    package.summary = "Stand-in " + name;
    package.description = "A package of the build prerequisite tests.";
    package.files = files;
    return package;
}

// yum's install calls; the progress display asks yum for the summaries too.
std::vector<Strings> Installs(const test_support::FakeYum& yum) {
    // Keeps only calls of the form "-y", verb, package, so that yum's summary queries do not
    // disturb the comparison.
    std::vector<Strings> installs;
    for (const Strings& call : yum.Calls())
        if (call.size() == 3 && call[0] == "-y") installs.push_back(call);
    return installs;
}

class BuildPrerequisitesTest : public ::testing::Test {
protected:
    // Module trees are looked up below this root, so the machine's own /lib/modules does not
    // influence the names.
    BuildPrerequisitesTest() { Engine::detail::SetSystemRootForTesting(root_.path()); }
    ~BuildPrerequisitesTest() override {
        Engine::detail::SetSystemRootForTesting("");
        Driver::detail::SetKernelReleaseForTesting(nullptr);
    }

    void Kernel(const char* release) {
        // The string is kept in the fixture because only a pointer to its characters is handed
        // over; it has to outlive this call.
        release_ = release;
        Driver::detail::SetKernelReleaseForTesting(release_.c_str());
    }

    // Records the package in the database rpm reads by default, owning `files` there.
    void Installed(const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& files = {}) {
        const std::string path = test_support::TestRpm(Owner(name, files));
        ASSERT_EQ(test_support::RpmInstallDirectly(path, home_.path() + "/.rpmdb", true), 0);
    }

    // Makes the running kernel's module tree, owned by `owner` (empty: by no package).
    void ModuleTree(const std::string& owner) {
        // Uses release_, so Kernel must have been called first.
        const std::string dir = root_.Join("lib/modules/" + release_);
        ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
        root_.WriteFile("lib/modules/" + release_ + "/kernel", "");
        // The package lists the file under its full path inside the temporary root, since that is
        // the path whose owner rpm is asked for.
        if (!owner.empty()) Installed(owner, {{dir + "/kernel", ""}});
    }

    test_support::FakeDriverScope driver_;
    test_support::PrivateRpmHome home_;
    test_support::TempDir root_;
    std::string release_;
};

TEST_F(BuildPrerequisitesTest, TheKernelNamesItsDevelopmentPackage) {
    struct Case {
        const char* release;
        const char* owner;  // of the module tree; null: no tree, empty: no owner
        Strings names;
    };
    // The owner of the module tree shapes the development package's name: kernel-core still leads
    // to kernel-devel, kernel-uek to kernel-uek-devel. Without a tree or an owner the name is
    // kernel-devel plus the release, and with an empty release there is no suffix. The 4.15 and
    // 5.4 cases also want elfutils-libelf-devel, the 4.14 one does not.
    const Case kCases[] = {
        {"", nullptr, {"gcc", "make", "perl", "kernel-devel"}},
        // rpm's "file ... is not owned by any package" is no owner's name.
        {"3.10.0-9", "", {"gcc", "make", "perl", "kernel-devel-3.10.0-9"}},
        {"4.14.11-1", nullptr, {"gcc", "make", "perl", "kernel-devel-4.14.11-1"}},
        {"4.15.0-2",
         "kernel-core",
         {"gcc", "make", "perl", "kernel-devel-4.15.0-2", "elfutils-libelf-devel"}},
        {"5.4.17-3",
         "kernel-uek",
         {"gcc", "make", "perl", "kernel-uek-devel-5.4.17-3", "elfutils-libelf-devel"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.release);
        Kernel(c.release);
        // Packages stay in the database from one case to the next. They do not mix, because each
        // tree lies under its own release.
        if (c.owner != nullptr) ModuleTree(c.owner);
        EXPECT_EQ(RequiredBuildPackages(), c.names);
    }
}

TEST_F(BuildPrerequisitesTest, TheConsoleInstallsWhatIsMissingAndGoesOnAfterAFailure) {
    // Without a module tree the needed packages are gcc, make, perl and kernel-devel-4.14.11-1.
    // Two of them are recorded below, which leaves make and the development package for yum.
    Kernel("4.14.11-1");
    Installed("gcc");
    Installed("perl");
    test_support::FakeYum yum;
    yum.Reply("-y install make", "Installed: make\n");
    yum.Reply("-y install kernel-devel-4.14.11-1", "No package available.\n", 1);
    test_support::LogCapture log(2);
    testing::internal::CaptureStderr();
    InstallPrerequisitesWithYum(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();

    // One yum call per missing package, in the order of the required list.
    EXPECT_EQ(Installs(yum), (std::vector<Strings>{{"-y", "install", "make"},
                                                   {"-y", "install", "kernel-devel-4.14.11-1"}}));
    EXPECT_TRUE(Fake().dialogs.empty());
    // One failed package is enough for the failure line, although make was installed.
    EXPECT_EQ(err,
              "Trying to install the required packages by using YUM.\n"
              "Failed to install the required packages by using YUM.\n");
    const std::string text = log.Text();
    EXPECT_NE(text.find("Trying to install the required packages by using YUM."),
              std::string::npos);
    EXPECT_NE(text.find("Failed to install the required packages by using YUM."),
              std::string::npos);
}

TEST_F(BuildPrerequisitesTest, NothingIsAskedWhenNothingIsMissingOrAPrebuiltModuleFits) {
    test_support::FakeYum yum;
    // With the text UI active a missing package would bring up a dialog, so the absence of dialogs
    // below means something.
    TextUiActive = 1;
    // Nothing is installed yet, so only this option keeps the dialog away; the second half clears
    // it and records all four packages instead.
    Options::skipPrereqCheck = 1;
    InstallPrerequisitesWithYum(nullptr);
    EXPECT_TRUE(Fake().dialogs.empty());

    Options::skipPrereqCheck = 0;
    Kernel("4.14.11-1");
    for (const char* name : {"gcc", "make", "perl", "kernel-devel-4.14.11-1"}) Installed(name);
    InstallPrerequisitesWithYum(nullptr);
    EXPECT_TRUE(Fake().dialogs.empty());
    EXPECT_TRUE(yum.Calls().empty());
}

TEST_F(BuildPrerequisitesTest, TheTextUiAsksAndSkipInstallsNothing) {
    Kernel("4.14.11-1");
    test_support::FakeYum yum;
    TextUiActive = 1;
    // The answer true stands for the second button, "Skip", and false for the first, "Continue".
    Fake().answers = {true};
    test_support::LogCapture log(3);
    InstallPrerequisitesWithYum(nullptr);
    ASSERT_EQ(Fake().dialogs.size(), 1u);
    const test_support::DialogCall& dialog = Fake().dialogs[0];
    EXPECT_EQ(dialog.title, "Message");
    EXPECT_EQ(dialog.text,
              "The Backup Agent setup has detected that some of the required packages are not "
              "installed.");
    EXPECT_EQ(dialog.text2,
              "You may choose \"Continue\" to try to install these packages automatically by "
              "using YUM.");
    EXPECT_EQ(dialog.button1, "Continue");
    EXPECT_EQ(dialog.button2, "Skip");
    EXPECT_TRUE(yum.Calls().empty());
    // The lines about YUM belong to the console path and must not reach the log here.
    EXPECT_EQ(log.Text().find("YUM"), std::string::npos);

    // "Continue" installs through yum, without the console's lines.
    Fake().answers = {false};
    // None of the four packages is recorded in the rpm database, so yum will be asked for each of
    // them.
    for (const char* name : {"gcc", "make", "perl", "kernel-devel-4.14.11-1"})
        yum.Reply(std::string("-y install ") + name, "");
    InstallPrerequisitesWithYum(nullptr);
    EXPECT_EQ(Installs(yum).size(), 4u);
}

}  // namespace
