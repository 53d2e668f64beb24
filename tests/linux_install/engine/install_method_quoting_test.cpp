// Names from outside (uninstall.xml, RPM headers, yum's answers, the user database) reach rpm
// and yum as one argument each, never as an option, and nothing else runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "linux_install/engine/install_method.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/package_yum.h"
#include "tests/linux_install/engine/fake_yum.h"
#include "tests/linux_install/engine/install_method_scope.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/fake_programs.h"
#include "tests/support/process_runner.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rpms.h"

namespace {

using test_support::FilePackage;
using Calls = std::vector<std::vector<std::string>>;

// yum, and rpm asked about a package name, would read these as an option or as a package file.
bool IsRefusedByYumMethod(const std::string& name) {
    return name[0] == '-' || (name.size() > 4 && name.compare(name.size() - 4, 4, ".rpm") == 0);
}

bool HasArgument(const Calls& calls, const std::string& argument) {
    for (const auto& call : calls)
        if (std::find(call.begin(), call.end(), argument) != call.end()) return true;
    return false;
}

class InstallMethodQuotingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // rpm logs its arguments before the real one runs; yum is the stand-in.
        yum_.folder().Add("rpm", "exec /usr/bin/rpm \"$@\"");
        test_support::RpmPackage base;
        base.name = "vt-quoted";
        base.version = "1.0";
        base.release = "1";
        base.summary = "Quoted";
        base.description = "Installed from a hostile path.";
        base_ = test_support::TestRpm(base);
    }

    // Hostile texts, each of which would create the marker file if a shell read it as code or
    // rpm as an option (rpm's --eval expands a macro that runs a command) or as a package file
    // (whose name rpm expands as macros).
    std::vector<std::string> Hostile() const {
        const std::string m = marker_;
        return {"it's",
                "two words",
                "x; touch " + m,
                "$(touch " + m + ")",
                "`touch " + m + "`",
                "a\"b\" && touch " + m,
                "line\nbreak; touch " + m,
                "-e; touch " + m,
                "--eval=%(touch " + m + ")",
                "x%(touch " + m + ").rpm"};
    }

    Calls RpmCalls() const {
        Calls calls = yum_.folder().Calls("rpm");
        for (auto& call : calls) call.erase(call.begin());
        return calls;
    }

    test_support::FakeDriverScope driver_;
    test_support::PrivateRpmHome home_;
    test_support::TempDir root_;
    test_support::InstallMethodScope scope_{root_.path()};
    test_support::FakeYum yum_;
    std::string marker_ = root_.Join("marker");
    std::string base_;
};

TEST_F(InstallMethodQuotingTest, RpmMethodPassesEachOutsideValueAsOneArgument) {
    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    // A database to tell what is not installed.
    std::filesystem::create_directories(scope_.PrivateDb());
    ASSERT_EQ(test_support::RunProgram("/usr/bin/rpm", {"--initdb", "--dbpath", scope_.PrivateDb()})
                  .exit_code,
              0);
    for (const std::string& hostile : Hostile()) {
        SCOPED_TRACE(hostile);
        // A package file whose name is hostile installs for real.
        const std::string directory = root_.Join(std::to_string(std::hash<std::string>()(hostile)));
        std::filesystem::create_directories(directory);
        const std::string path =
            directory + "/" + (hostile.find('/') == std::string::npos ? hostile : "slash") + ".rpm";
        std::filesystem::copy_file(base_, path);
        FilePackage file(path, "vt-quoted", "1.0", "1", {{hostile, 0, ""}});
        // rpm's own file-name globbing reads single quotes, so only the other names install.
        bool installed = true;
        try {
            method->Install(file, nullptr, nullptr);
        } catch (const TransactionError&) {
            installed = false;
        }
        EXPECT_EQ(installed, hostile.find('\'') == std::string::npos);
        EXPECT_TRUE(HasArgument(RpmCalls(), path));
        EXPECT_TRUE(HasArgument(RpmCalls(), "name=" + hostile));  // the conflict's versions
        if (installed) method->Remove(file);

        EXPECT_FALSE(method->IsInstalled(hostile));
        EXPECT_TRUE(HasArgument(RpmCalls(), hostile));

        // Not installed: rpm says so, and the removal counts as done.
        FilePackage named("", hostile, "1", "2");
        method->Remove(named);
        EXPECT_TRUE(HasArgument(RpmCalls(), hostile + "-1-2"));
        EXPECT_FALSE(std::filesystem::exists(marker_));
    }
    EXPECT_EQ(test_support::InstalledPackages(scope_.PrivateDb()), std::vector<std::string>{});
}

TEST_F(InstallMethodQuotingTest, HomeDirectoriesReachRpmAsOneArgument) {
    std::string passwd;
    std::vector<std::string> homes;
    for (const std::string& hostile : Hostile()) {
        if (hostile.find_first_of(":\n") != std::string::npos) continue;  // no passwd field
        const std::string home = root_.Join("home " + hostile);
        std::filesystem::create_directories(home + "/.rpmdb");
        passwd += "u:x:1000:100::" + home + ":/bin/sh\n";
        homes.push_back(home);
    }
    root_.WriteFile("passwd", passwd);
    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    for (const std::string& home : homes) {
        SCOPED_TRACE(home);
        // rpm expands macros in a database path: one with a '%' is never handed to it.
        EXPECT_EQ(HasArgument(RpmCalls(), home + "/.rpmdb"), home.find('%') == std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(marker_));
}

TEST_F(InstallMethodQuotingTest, YumCommandsPassEachOutsideValueAsOneArgument) {
    std::unique_ptr<InstallMethod> method = CreateInstallMethodYUM();
    for (const std::string& hostile : Hostile()) {
        SCOPED_TRACE(hostile);
        const bool refused = IsRefusedByYumMethod(hostile);
        // The name of the package that provides the capability comes from yum's own answer.
        yum_.Reply("-q -C whatprovides " + hostile,
                   "provider" + hostile.substr(0, hostile.find_first_of(" \t\n:")) + " : P\n");
        std::unique_ptr<Package> capability = CreatePackageYUM(hostile, kYumSpecCapability);
        capability->GetFilePath();
        std::unique_ptr<Package> name = CreatePackageYUM(hostile, kYumSpecName);
        name->GetFilePath();
        FilePackage by_name(hostile, hostile, "", "", {}, false);
        try {
            method->Install(by_name, nullptr, nullptr);
            FAIL() << "no error";
        } catch (const YumError& error) {
            EXPECT_EQ(std::string(error.GetDescription()).find("is not read as a package name") !=
                          std::string::npos,
                      refused)
                << error.GetDescription();
        }

        const Calls calls = yum_.Calls();
        const auto installs = std::count_if(calls.begin(), calls.end(), [&](const auto& call) {
            return call == std::vector<std::string>{"-y", "install", hostile};
        });
        EXPECT_EQ(HasArgument(calls, hostile), !refused);
        EXPECT_EQ(installs, refused ? 0 : 1);
        EXPECT_EQ(HasArgument(RpmCalls(), hostile), !refused);
        EXPECT_FALSE(std::filesystem::exists(marker_));
    }
}

// The rpm query behind the yum method gets every other name as a name, also one with a '-'.
TEST_F(InstallMethodQuotingTest, TheYumMethodAsksRpmOnlyAboutNames) {
    std::unique_ptr<InstallMethod> method = CreateInstallMethodYUM();
    std::vector<std::string> names = Hostile();
    names.push_back("x--eval=%(touch " + marker_ + ")");
    for (const std::string& hostile : names) {
        SCOPED_TRACE(hostile);
        EXPECT_FALSE(method->IsInstalled(hostile));
        EXPECT_EQ(HasArgument(RpmCalls(), hostile), !IsRefusedByYumMethod(hostile));
        EXPECT_FALSE(std::filesystem::exists(marker_));
    }
}

}  // namespace
