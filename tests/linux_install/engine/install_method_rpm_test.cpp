/*
 * Runs the rpm install method against a real rpm and small packages built for the test. Each run
 * is judged by the command lines it started, by what a direct query of the database lists, and by
 * its errors, log and progress. On creation the method asks rpm for "sed": when rpm does not know
 * it, work goes to a private database with dependency checks off, otherwise to the system's
 * database with checks on. That probing happens at creation, so a test that swaps the rpm on PATH
 * must do so first. The derived fixture near the end arranges the second situation.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/install_method.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/temp_file.h"
#include "tests/linux_install/engine/install_method_scope.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/fake_programs.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rpms.h"

namespace {

using test_support::FilePackage;
using test_support::InstalledPackages;
using test_support::RpmPackage;
using test_support::TempDir;
using test_support::TestRpm;
using Strings = std::vector<std::string>;

// Fills the fields that the packages here have in common; callers then add the one property their
// test is about. App also replaces the release, which is why its removal is expected as
// vt-app-2.1-3 and not as vt-app-2.1-1.
RpmPackage Tiny(const std::string& name, const std::string& version) {
    RpmPackage package;
    package.name = name;
    package.version = version;
    package.release = "1";
    package.summary = "Test package " + name;
    package.description = "A package of the install method tests.";
    return package;
}

// The capability differs from the package name, so a query for vt-capability can succeed only
// through the provides list. App requires the package by its name instead.
RpmPackage Base() {
    RpmPackage package = Tiny("vt-base", "1.0");
    package.provides = {"vt-capability"};
    return package;
}

// Requires vt-base; its scriptlets write to the file that VT_SCRIPT_LOG names.
RpmPackage App() {
    RpmPackage package = Tiny("vt-app", "2.1");
    package.release = "3";
    package.requirements = {"vt-base"};
    package.scriptlets = {{"post", "echo post-app >> \"$VT_SCRIPT_LOG\""},
                          {"preun", "echo preun-app >> \"$VT_SCRIPT_LOG\""}};
    return package;
}

// The range is open at 2: an installed vt-old 1.5 falls inside it, 3.0 does not.
RpmPackage NewConflicting() {
    RpmPackage package = Tiny("vt-new", "1.0");
    package.conflicts = {"vt-old < 2"};
    return package;
}

// Gives the form in which the method passes paths and names to the shell. A single quote inside
// the text is not escaped, so pass only text without one.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The text a TransactionError carries.
std::string OutputOf(const TransactionError& error) { return ReadFileTrimmed(error.GetOutput()); }

// Members are built in the order of declaration, and scope_ takes its paths from root_, so root_
// has to stay above it. The packages are built in SetUp, where a test can use them before any
// method exists.
class InstallMethodRpmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable goes into this process's environment, from which rpm and then the
        // scriptlets inherit it. It must be set before the first install of vt-app, or the post
        // scriptlet has no file to append to.
        script_log_.Set(root_.Join("scripts.log").c_str());
        base_ = TestRpm(Base());
        app_ = TestRpm(App());
    }

    std::string ScriptLog() const {
        const std::string path = root_.Join("scripts.log");
        // The file appears when the first scriptlet writes to it, so a missing file means that
        // none has run and gives an empty text rather than a failed read.
        return access(path.c_str(), F_OK) == 0 ? test_support::ReadFileOrDie(path) : "";
    }

    // The install command of the private database on Debian's rpm.
    std::string ForeignInstall(const std::string& path) const {
        // The order and spacing of the options count, since the tests compare whole command lines.
        // An option that the method leaves out leaves its separating space behind, which explains
        // the double spaces in other expected commands.
        return "rpm -U --percent --force --force-debian --nodeps --nopostun --dbpath " +
               scope_.PrivateDb() + " -- " + Quoted(path);
    }

    std::vector<std::string> PercentEvents() const {
        Strings events;
        // The fake records other progress events too; the 8 compared characters are the length of
        // "percent " with its space.
        for (const auto& record : test_support::Fake().progress)
            if (record.event.compare(0, 8, "percent ") == 0) events.push_back(record.event);
        return events;
    }

    test_support::FakeDriverScope driver_;
    test_support::PrivateRpmHome home_;
    TempDir root_;
    test_support::InstallMethodScope scope_{root_.path()};
    test_support::ScopedEnv script_log_{"VT_SCRIPT_LOG"};
    std::string base_;
    std::string app_;
};

// Debian's own rpm database does not know "sed", so the method works on the private database.
TEST_F(InstallMethodRpmTest, InstallsAndRemovesRealPackagesInThePrivateDatabase) {
    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    // Creation probes in this order: does rpm know "sed", then what its usage text says. Just the
    // first two commands are compared here, because the private database may need further ones.
    EXPECT_EQ(Strings(scope_.commands.begin(), scope_.commands.begin() + 2),
              (Strings{"rpm -q sed", "rpm 2>&1"}));

    FilePackage base(base_, "vt-base", "1.0", "1");
    FilePackage app(app_, "vt-app", "2.1", "3");
    std::unique_ptr<rpmProgress> progress = CreateStatusRpmProgress("Installing");
    // vt-base goes first, although the private database is used with --nodeps and rpm would accept
    // either order.
    method->Install(base, progress.get(), nullptr);
    method->Install(app, progress.get(), nullptr);
    // The listing is sorted by name, so vt-app comes first even though it was installed second.
    EXPECT_EQ(InstalledPackages(scope_.PrivateDb()), (Strings{"vt-app-2.1", "vt-base-1.0"}));
    EXPECT_EQ(ScriptLog(), "post-app\n");

    // With vt-app gone, its preun line must follow the post line in the same log, and vt-base must
    // stay: a removal takes just the package it was given.
    method->Remove(app);
    EXPECT_EQ(InstalledPackages(scope_.PrivateDb()), (Strings{"vt-base-1.0"}));
    EXPECT_EQ(ScriptLog(), "post-app\npreun-app\n");

    EXPECT_EQ(scope_.CommandsStartingWith("rpm -U"),
              (Strings{ForeignInstall(base_), ForeignInstall(app_)}));
    // A removal names the exact name, version and release, so that another version of the same
    // package is not erased in its place.
    EXPECT_EQ(
        scope_.CommandsStartingWith("rpm -e"),
        (Strings{"rpm -e --force-debian --dbpath " + scope_.PrivateDb() + " -- 'vt-app-2.1-3'"}));

    // rpm's "%% <percent>" lines reach the progress display, each install ending at 100.
    const Strings events = PercentEvents();
    ASSERT_FALSE(events.empty());
    // Two installs shared one progress object, so the closing event has to occur twice.
    EXPECT_EQ(std::count(events.begin(), events.end(), "percent 100 100"), 2);
    // The last four characters hold the total. It stays 100 here, unlike the yum method's finer
    // scale of 100000.
    for (const std::string& event : events) EXPECT_EQ(event.substr(event.size() - 4), " 100");
}

// Each case puts one version of vt-old, or none, into an empty private database and then installs
// vt-new. With 1.5 the method must erase vt-old before the result matches; with 3.0 both packages
// stay side by side.
TEST_F(InstallMethodRpmTest, ErasesAConflictingPackageOnlyInsideTheConflictsRange) {
    struct Case {
        const char* installed_version;  // null: vt-old is not installed
        Strings after;
        bool erased;
    };
    const Case kCases[] = {
        {"1.5", {"vt-new-1.0"}, true},
        {"3.0", {"vt-new-1.0", "vt-old-3.0"}, false},
        {nullptr, {"vt-new-1.0"}, false},
    };
    // Built once before the loop, as the package to install is the same in each case.
    const std::string next = TestRpm(NewConflicting());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.installed_version != nullptr ? c.installed_version : "none");
        // A new root for each case gives an empty database, so a vt-old left by the case before
        // cannot change the result.
        const TempDir root;
        scope_.settings.private_dir = root.path();
        // The method sees a changed setting through this call, and PrivateDb() follows the same
        // field, so the set-up below and the method use one database.
        scope_.Apply();
        scope_.commands.clear();
        if (c.installed_version != nullptr) {
            // Installed with rpm directly and not through the method, so that scope_.commands
            // holds nothing but what the method itself starts.
            ASSERT_EQ(test_support::RpmInstallDirectly(TestRpm(Tiny("vt-old", c.installed_version)),
                                                       scope_.PrivateDb()),
                      0);
        }
        std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
        // The conflict is handed over beside the file, since FilePackage does not read the RPM
        // header. It has to describe the same range as NewConflicting.
        FilePackage package(next, "vt-new", "1.0", "1", {{"vt-old", 2, "2"}});
        method->Install(package, nullptr, nullptr);
        EXPECT_EQ(InstalledPackages(scope_.PrivateDb()), c.after);
        // A conflicting package is erased by its bare name, while Remove adds version and release.
        // When nothing is to be erased, no "rpm -e" may be started at all.
        EXPECT_EQ(scope_.CommandsStartingWith("rpm -e"),
                  c.erased ? Strings{"rpm -e --force-debian --dbpath " + scope_.PrivateDb() +
                                     " -- 'vt-old'"}
                           : Strings{});
    }
}

TEST_F(InstallMethodRpmTest, AFailedCommandThrowsWithRpmsErrorOutput) {
    test_support::LogCapture log;
    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    // The length is given because the last of the six bytes is zero; without it the string would
    // end after five. Six bytes are too few for a package, so rpm has to reject the file.
    FilePackage broken(root_.WriteFile("broken.rpm", std::string("\xed\xab\xee\xdb\x03\x00", 6)),
                       "broken", "1", "1");
    try {
        method->Install(broken, nullptr, nullptr);
        FAIL() << "no error";
    } catch (const TransactionError& error) {
        // rpm's own message names the file it could not read, so finding the name shows that its
        // error output reached the exception.
        EXPECT_NE(OutputOf(error).find("broken.rpm"), std::string::npos) << OutputOf(error);
    }
    // A removal that the package's own script refuses leaves it installed.
    RpmPackage refusing = Tiny("vt-refusing", "1.0");
    // A preun scriptlet that exits with a nonzero code makes rpm abandon the erase. The text goes
    // to stderr, the stream whose content the exception must carry.
    refusing.scriptlets = {{"preun", "echo refused by vt-refusing >&2; exit 1"}};
    ASSERT_EQ(test_support::RpmInstallDirectly(TestRpm(refusing), scope_.PrivateDb()), 0);
    // The path is empty because a removal goes by name, version and release.
    FilePackage installed("", "vt-refusing", "1.0", "1");
    try {
        method->Remove(installed);
        FAIL() << "no error";
    } catch (const TransactionError& error) {
        EXPECT_NE(OutputOf(error).find("refused by vt-refusing"), std::string::npos)
            << OutputOf(error);
    }
    // Shows both outcomes at once: the refused removal left its package in place, and the broken
    // file added nothing.
    EXPECT_EQ(InstalledPackages(scope_.PrivateDb()), Strings{"vt-refusing-1.0"});
    EXPECT_NE(log.Text().find("finished with exit code 1"), std::string::npos);
}

// What rpm no longer has (an upgrade obsoleted it, or a record kept it after it went) counts as
// removed, so that it never blocks the removal of the rest; rpm has to say so.
TEST_F(InstallMethodRpmTest, ARemovalOfWhatRpmNoLongerHasCountsAsDone) {
    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    FilePackage base(base_, "vt-base", "1.0", "1");
    // Gives the database one real package, which every case below must leave untouched.
    method->Install(base, nullptr, nullptr);
    struct Case {
        const char* name;
        const char* version;
        bool counted;
    };
    const Case kCases[] = {
        {"vt-absent", "1.0", true},
        {"vt-base", "0.9", true},  // another version of it is installed
        // rpm matches its arguments as patterns: such a name cannot be asked about.
        {"vt-ba*", "1.0", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A capture of its own for each case, so that a message from an earlier case cannot
        // satisfy the check.
        test_support::LogCapture log;
        FilePackage recorded("", c.name, c.version, "1");
        // The same form as the method's message, for example vt-absent-1.0-1.
        const std::string label = std::string(c.name) + "-" + c.version + "-1";
        if (c.counted) {
            method->Remove(recorded);
            EXPECT_NE(
                log.Text().find("Package " + label + " is not installed: counted as removed."),
                std::string::npos);
        } else {
            // As a pattern vt-ba* would match vt-base, so an answer about it proves nothing about
            // a package of that literal name. The method must fail and must not count it as
            // removed.
            EXPECT_THROW(method->Remove(recorded), TransactionError);
        }
        EXPECT_EQ(InstalledPackages(scope_.PrivateDb()), Strings{"vt-base-1.0"});
    }
    // A database rpm cannot read tells nothing.
    std::filesystem::create_directories(root_.Join("broken/.rpmdb"));
    root_.WriteFile("broken/.rpmdb/rpmdb.sqlite", "not a database");
    scope_.settings.private_dir = root_.Join("broken");
    // The method created above is used again, so it has to read the private directory at the time
    // of the removal. With the earlier database vt-absent would count as removed and nothing would
    // be thrown.
    scope_.Apply();
    FilePackage absent("", "vt-absent", "1.0", "1");
    EXPECT_THROW(method->Remove(absent), TransactionError);
}

TEST_F(InstallMethodRpmTest, RefusesPackagesThatAreNoFileAndCommandsThatWouldBeCut) {
    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    // The last argument makes IsLocalRpm() return false. This is a wrong use by the caller, hence
    // InternalError and not TransactionError.
    FilePackage not_a_file("", "vt-base", "1.0", "1", {}, false);
    try {
        method->Install(not_a_file, nullptr, nullptr);
        FAIL() << "no error";
    } catch (const InternalError& error) {
        EXPECT_NE(std::string(error.GetDescription()).find("Trying to install non-rpm package"),
                  std::string::npos);
    }

    scope_.commands.clear();
    // The path alone has 4405 characters, over the limit of 4351 before any option is added.
    FilePackage long_path("/" + std::string(4400, 'p') + ".rpm", "vt-long", "1", "1");
    try {
        method->Install(long_path, nullptr, nullptr);
        FAIL() << "no error";
    } catch (const TransactionError& error) {
        EXPECT_NE(OutputOf(error).find("longer than 4351 characters"), std::string::npos);
    }
    // A name that fits an install but not the shorter removal command.
    FilePackage long_name("", std::string(250, 'n'), "1", "1");
    try {
        method->Remove(long_name);
        FAIL() << "no error";
    } catch (const TransactionError& error) {
        EXPECT_NE(OutputOf(error).find("longer than 255 characters"), std::string::npos);
    }
    // A command that is too long must be refused before the shell sees it: a cut one could name
    // another file or package.
    EXPECT_EQ(scope_.CommandsStartingWith("rpm -U"), Strings{});
    EXPECT_EQ(scope_.CommandsStartingWith("rpm -e"), Strings{});
}

// On the private database some capabilities are taken as present without asking, since the foreign
// system's own packages are not recorded there. The rest are looked up with rpm, and each case
// states which way its answer must come.
TEST_F(InstallMethodRpmTest, JudgesCapabilitiesOfTheForeignSystem) {
    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    FilePackage base(base_, "vt-base", "1.0", "1");
    method->Install(base, nullptr, nullptr);
    struct Case {
        std::string capability;
        bool present;
        bool asks_rpm;
    };
    const Case kCases[] = {
        {"libm.so.6()(64bit)", true, false},
        {"bash-completion", true, false},
        {"/bin/sh", true, false},
        {"libX11.so.6", true, false},
        {"perl", false, true},
        {"vt-capability", true, true},
        {"libpam.so.0()(64bit)", false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.capability);
        // Cleared for each case, because an empty list is what proves that rpm was not asked.
        scope_.commands.clear();
        EXPECT_EQ(method->IsInstalled(c.capability), c.present);
        // The output is thrown away: the answer rests on rpm's exit code. The quotes keep the
        // shell from reading the brackets in names such as libm.so.6()(64bit).
        EXPECT_EQ(scope_.commands,
                  c.asks_rpm ? Strings{"rpm -q --whatprovides --dbpath " + scope_.PrivateDb() +
                                       " -- " + Quoted(c.capability) + " >/dev/null 2>&1"}
                             : Strings{});
    }
    // PAM counts as present when ldd finds it for the login program.
    test_support::Fake().ldd_paths["libpam.so.0"] = "/lib/x86_64-linux-gnu/libpam.so.0";
    scope_.commands.clear();
    EXPECT_TRUE(method->IsInstalled("libpam.so.0()(64bit)"));
    EXPECT_EQ(scope_.commands, Strings{});
}

TEST_F(InstallMethodRpmTest, OnEsx25TheCommandHasNoPercentAndNoPostUninstallOption) {
    test_support::Fake().distro_name = "esx25";
    scope_.settings.silence_timeout_ms = 100;
    scope_.Apply();
    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    FilePackage base(base_, "vt-base", "1.0", "1");
    std::unique_ptr<rpmProgress> progress = CreateStatusRpmProgress("Installing");
    method->Install(base, progress.get(), nullptr);
    // The gaps after -U and after --nodeps are where --percent and --nopostun would stand.
    EXPECT_EQ(scope_.CommandsStartingWith("rpm -U"),
              Strings{"rpm -U  --force --force-debian --nodeps  --dbpath " + scope_.PrivateDb() +
                      " -- " + Quoted(base_)});
    EXPECT_EQ(InstalledPackages(scope_.PrivateDb()), Strings{"vt-base-1.0"});
    // A progress object was passed, yet without --percent there are no percentages to forward, so
    // not even a closing 100 is shown.
    EXPECT_EQ(PercentEvents(), Strings{});
}

// An rpm whose usage text does not mention "--force-debian" is never given it.
TEST_F(InstallMethodRpmTest, GivesForceDebianOnlyWhenRpmKnowsIt) {
    const TempDir bin;
    test_support::FakeProgramFolder fakes(bin.path());
    // Called without arguments the script prints a usage text that lacks the option; any other
    // call goes on to the real rpm with its arguments unchanged. The results are therefore real
    // and only the detection differs.
    fakes.Add("rpm",
              "if [ $# -eq 0 ]; then echo 'Usage: rpm [OPTION...]'; exit 1; fi\n"
              "exec /usr/bin/rpm \"$@\"");
    test_support::ScopedEnv path("PATH");
    path.Set(fakes.PathFirst(getenv("PATH")).c_str());
    // Has to follow the change of PATH, because the usage text is read while the method is
    // created.
    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    FilePackage base(base_, "vt-base", "1.0", "1");
    method->Install(base, nullptr, nullptr);
    method->Remove(base);
    // The option is missing from the install and the removal alike, so both follow the one
    // detection.
    EXPECT_EQ(scope_.CommandsStartingWith("rpm -U"),
              Strings{"rpm -U --percent --force  --nodeps --nopostun --dbpath " +
                      scope_.PrivateDb() + " -- " + Quoted(base_)});
    EXPECT_EQ(scope_.CommandsStartingWith("rpm -e"),
              Strings{"rpm -e  --dbpath " + scope_.PrivateDb() + " -- 'vt-base-1.0-1'"});
    EXPECT_EQ(InstalledPackages(scope_.PrivateDb()), Strings{});
}

// A system whose own packages are managed by rpm: an rpm first on PATH that works on a database
// of the test's own, which knows "sed".
class InstallMethodRpmSystemTest : public InstallMethodRpmTest {
protected:
    void SetUp() override {
        InstallMethodRpmTest::SetUp();
        // This makes "rpm -q sed" succeed, which is how the method recognises a system managed by
        // rpm. The helper calls /usr/bin/rpm by its full path and is given the database, so the
        // wrapper is not needed yet.
        ASSERT_EQ(test_support::RpmInstallDirectly(TestRpm(Tiny("sed", "4.8")), system_db_), 0);
        // The wrapper adds the database to each call. The method's own commands must therefore
        // show no --dbpath, yet they never touch the machine's database.
        fakes_.Add("rpm", "exec /usr/bin/rpm --dbpath '" + system_db_ + "' \"$@\"");
        path_.Set(fakes_.PathFirst(getenv("PATH")).c_str());
    }

    TempDir bin_;
    test_support::FakeProgramFolder fakes_{bin_.path()};
    test_support::ScopedEnv path_{"PATH"};
    // Uses root_ of the base class, which is complete before the members of this class are
    // initialised.
    std::string system_db_ = root_.Join("system-db");
};

TEST_F(InstallMethodRpmSystemTest, ChecksDependenciesUnlessAskedNotTo) {
    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    // The whole list is compared: after the two probes nothing more may run.
    EXPECT_EQ(scope_.commands, (Strings{"rpm -q sed", "rpm 2>&1"}));  // no private database

    FilePackage app(app_, "vt-app", "2.1", "3");
    try {
        method->Install(app, nullptr, nullptr);
        FAIL() << "no error";
    } catch (const TransactionError& error) {
        // The message comes from rpm itself, as the command had no --nodeps and vt-base is not
        // installed.
        EXPECT_NE(OutputOf(error).find("vt-base is needed by vt-app"), std::string::npos)
            << OutputOf(error);
    }
    // The option is passed by pointer, and null, as in the first attempt, keeps the dependency
    // check.
    const bool skip = true;
    method->Install(app, nullptr, &skip);
    EXPECT_EQ(InstalledPackages(system_db_), (Strings{"sed-4.8", "vt-app-2.1"}));
    // The two commands differ in --nodeps alone. Neither has --force-debian, although the usage
    // text of this rpm offers it: the option belongs to work on the private database.
    EXPECT_EQ(scope_.CommandsStartingWith("rpm -U"),
              (Strings{"rpm -U --percent --force   --nopostun  -- " + Quoted(app_),
                       "rpm -U --percent --force  --nodeps --nopostun  -- " + Quoted(app_)}));

    scope_.commands.clear();
    // Asked before and after vt-base is installed. The same query appears twice in the expected
    // list, so the first answer must not be remembered.
    EXPECT_FALSE(method->IsInstalled("vt-capability"));
    FilePackage base(base_, "vt-base", "1.0", "1");
    method->Install(base, nullptr, nullptr);
    EXPECT_TRUE(method->IsInstalled("vt-capability"));
    EXPECT_FALSE(method->IsInstalled("libm.so.6()(64bit)"));  // no list of assumed capabilities
    EXPECT_EQ(scope_.CommandsStartingWith("rpm -q --whatprovides"),
              (Strings{"rpm -q --whatprovides -- 'vt-capability' >/dev/null 2>&1",
                       "rpm -q --whatprovides -- 'vt-capability' >/dev/null 2>&1",
                       "rpm -q --whatprovides -- 'libm.so.6()(64bit)' >/dev/null 2>&1"}));

    method->Remove(app);
    EXPECT_EQ(scope_.CommandsStartingWith("rpm -e"), Strings{"rpm -e   -- 'vt-app-2.1-3'"});
    // vt-base stays although vt-app, which required it, is gone: the method does not clean up
    // dependencies.
    EXPECT_EQ(InstalledPackages(system_db_), (Strings{"sed-4.8", "vt-base-1.0"}));
}

}  // namespace
