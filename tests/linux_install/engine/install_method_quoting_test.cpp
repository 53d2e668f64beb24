// Names from outside (uninstall.xml, RPM headers, yum's answers, the user database) reach rpm
// and yum as one argument each, and nothing else runs.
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
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rpms.h"

namespace {

using test_support::FilePackage;
using Calls = std::vector<std::vector<std::string>>;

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

    // Hostile texts, each of which would create the marker file if a shell read it as code.
    std::vector<std::string> Hostile() const {
        const std::string m = marker_;
        return {"it's",
                "two words",
                "x; touch " + m,
                "$(touch " + m + ")",
                "`touch " + m + "`",
                "a\"b\" && touch " + m,
                "line\nbreak; touch " + m,
                "-e; touch " + m};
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
    for (const std::string& hostile : Hostile()) {
        SCOPED_TRACE(hostile);
        // A package file whose name is hostile installs for real.
        const std::string directory = root_.Join(std::to_string(std::hash<std::string>()(hostile)));
        std::filesystem::create_directories(directory);
        const std::string path =
            directory + "/" + (hostile.find('/') == std::string::npos ? hostile : "slash") + ".rpm";
        std::filesystem::copy_file(base_, path);
        FilePackage file(path, "vt-quoted", "1.0", "1", {hostile});
        // rpm's own file-name globbing reads single quotes, so only the other names install.
        bool installed = true;
        try {
            method->Install(file, nullptr, nullptr);
        } catch (const TransactionError&) {
            installed = false;
        }
        EXPECT_EQ(installed, hostile.find('\'') == std::string::npos);
        EXPECT_TRUE(HasArgument(RpmCalls(), path));
        EXPECT_TRUE(HasArgument(RpmCalls(), hostile));  // the conflict's installed versions
        if (installed) method->Remove(file);

        EXPECT_FALSE(method->IsInstalled(hostile));
        EXPECT_TRUE(HasArgument(RpmCalls(), hostile));

        FilePackage named("", hostile, "1", "2");
        EXPECT_THROW(method->Remove(named), TransactionError);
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
        EXPECT_TRUE(HasArgument(RpmCalls(), home + "/.rpmdb"));
    }
    EXPECT_FALSE(std::filesystem::exists(marker_));
}

TEST_F(InstallMethodQuotingTest, YumCommandsPassEachOutsideValueAsOneArgument) {
    std::unique_ptr<InstallMethod> method = CreateInstallMethodYUM();
    for (const std::string& hostile : Hostile()) {
        SCOPED_TRACE(hostile);
        // The name of the package that provides the capability comes from yum's own answer.
        yum_.Reply("-q -C whatprovides " + hostile,
                   "provider" + hostile.substr(0, hostile.find_first_of(" \t\n:")) + " : P\n");
        std::unique_ptr<Package> capability = CreatePackageYUM(hostile, kYumSpecCapability);
        capability->GetFilePath();
        std::unique_ptr<Package> name = CreatePackageYUM(hostile, kYumSpecName);
        name->GetFilePath();
        FilePackage by_name(hostile, hostile, "", "", {}, false);
        EXPECT_THROW(method->Install(by_name, nullptr, nullptr), YumError);

        const Calls calls = yum_.Calls();
        EXPECT_TRUE(HasArgument(calls, hostile));
        EXPECT_TRUE(HasArgument(RpmCalls(), hostile));
        const auto installs = std::count_if(calls.begin(), calls.end(), [&](const auto& call) {
            return call == std::vector<std::string>{"-y", "install", hostile};
        });
        EXPECT_EQ(installs, 1);
        EXPECT_FALSE(std::filesystem::exists(marker_));
    }
}

}  // namespace
