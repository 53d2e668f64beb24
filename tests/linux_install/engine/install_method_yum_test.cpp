/*
 * Drives the yum install method with a scripted yum whose output, exit code and extra shell step
 * are set by each test. The method first asks rpm whether the package is there, then starts yum
 * and reads its output line by line, which moves the progress, reveals failing mirrors and shows
 * whether the run completed. TextUiActive decides what happens on trouble: with it set the user is
 * asked through a dialog answered from a prepared list, without it the method decides alone.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/install_method.h"
#include "linux_install/engine/installer_errors.h"
#include "tests/linux_install/engine/fake_yum.h"
#include "tests/linux_install/engine/install_method_scope.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rpms.h"

namespace {

using test_support::FilePackage;
using Strings = std::vector<std::string>;

// Each line the method reads moves the progress by one step, so the count sets the number of
// events.
std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "Downloading package " + std::to_string(i) + "\n";
    return text;
}

// A mirror that fails: the address line, yum's verdict, and what yum does next.
const char kMirrorFailure[] =
    "Loaded plugins: fastestmirror\n"
    "http://mirror.example.org/centos/7/os/x86_64/repodata/repomd.xml: [Errno 12] Timeout\n"
    "Trying other mirror.\n";

// The method is the last member and is created after the scope and the scripted yum, so both are
// in place whenever it runs something. The language is set in SetUp, after that creation but
// before any install.
class InstallMethodYumTest : public ::testing::Test {
protected:
    // A locale other than C for the installer. Recognising yum's English messages would fail if
    // the child inherited it.
    void SetUp() override { lang_.Set("de_DE.UTF-8"); }

    Strings Events() const {
        Strings events;
        // Drops the other progress records; 8 is the length of "percent ".
        for (const auto& record : test_support::Fake().progress)
            if (record.event.compare(0, 8, "percent ") == 0) events.push_back(record.event);
        return events;
    }

    // Installs `name` through the method; the message of the YumError, or "" when none.
    std::string InstallGcc(std::unique_ptr<rpmProgress> progress = nullptr) {
        // The last argument marks it as a name to be fetched and not a file, which this method
        // requires. Version and release stay empty, so the commands contain the bare name.
        FilePackage package("gcc", "gcc", "", "", {}, false);
        try {
            method_->Install(package, progress.get(), nullptr);
        } catch (const YumError& error) {
            // Only YumError becomes a text. An ExitError passes through to the test, which relies
            // on that to tell "Exit" from "Skip".
            return error.GetDescription();
        }
        return "";
    }

    test_support::FakeDriverScope driver_;
    test_support::PrivateRpmHome home_;
    test_support::TempDir root_;
    test_support::InstallMethodScope scope_{root_.path()};
    test_support::ScopedEnv lang_{"LANG"};
    test_support::FakeYum yum_;
    test_support::LogCapture log_;
    std::unique_ptr<InstallMethod> method_ = CreateInstallMethodYUM();
};

TEST_F(InstallMethodYumTest, MovesTheProgressStepByStepAndEndsAt100) {
    // 24 lines and "Complete!" make 25 lines, and with the closing event 26 events.
    yum_.Reply("-y install gcc", Lines(24) + "Complete!\n");
    EXPECT_EQ(InstallGcc(CreateStatusRpmProgress("Prerequisites")), "");
    // "exec" lets yum take the place of the shell, so the process the method started is yum itself
    // and a signal reaches it directly. The log line below shows the command without "exec" and
    // the redirection.
    EXPECT_EQ(scope_.commands,
              (Strings{"rpm -q -- 'gcc' >/dev/null 2>&1", "exec yum -y install 'gcc' 2>&1"}));
    EXPECT_NE(log_.Text().find("Running 'yum -y install 'gcc'':"), std::string::npos);

    const Strings events = Events();
    ASSERT_EQ(events.size(), 26u);
    // The scale starts at 1 and the first 20 lines add 2500 each: 1 + 2500 = 2501, and after the
    // twentieth 1 + 50000 = 50001.
    EXPECT_EQ(events[0], "percent 2501 100000");
    EXPECT_EQ(events[1], "percent 5001 100000");
    EXPECT_EQ(events[19], "percent 50001 100000");
    // In whole numbers: (100000 - 50001) / 20 = 2499, which gives 52500; then 47500 / 20 = 2375,
    // which gives 54875. The steps keep shrinking, so unexpected extra output cannot push the
    // display past the end.
    EXPECT_EQ(events[20], "percent 52500 100000");  // a twentieth of what remains
    EXPECT_EQ(events[21], "percent 54875 100000");
    EXPECT_EQ(events[24], "percent 61310 100000");
    // The jump to the end comes from the finished run and not from a line of output.
    EXPECT_EQ(events[25], "percent 100 100");
}

TEST_F(InstallMethodYumTest, AFailureEndsTheRunOrIsSkipped) {
    yum_.Reply("-y install gcc", "No package gcc available.\nError: Nothing to do\n", 1);
    // The console: skipped without a question.
    EXPECT_EQ(InstallGcc(), "Failed to install package gcc using YUM");
    EXPECT_TRUE(test_support::Fake().dialogs.empty());

    TextUiActive = 1;
    // An answer of true stands for the second button. Skipping still reports the failure to the
    // caller as a YumError, with the same text as on the console.
    test_support::Fake().answers = {true};  // "Skip"
    EXPECT_EQ(InstallGcc(), "Failed to install package gcc using YUM");
    // An assertion, because the next line takes the first element.
    ASSERT_EQ(test_support::Fake().dialogs.size(), 1u);
    const test_support::DialogCall& dialog = test_support::Fake().dialogs[0];
    EXPECT_EQ(dialog.title, "Message");
    EXPECT_EQ(dialog.text, "Failed to install the required packages by using YUM.");
    EXPECT_EQ(dialog.text2,
              "You may choose \"Exit\" to exit the setup or \"Skip\" to continue installation of "
              "Backup Agent.");
    EXPECT_EQ(dialog.button1, "Exit");
    EXPECT_EQ(dialog.button2, "Skip");
    EXPECT_FALSE(dialog.default_second);

    test_support::Fake().answers = {false};  // "Exit"
    // Exit has to leave the whole setup, so it arrives as another exception type that InstallGcc
    // does not catch.
    try {
        InstallGcc();
        FAIL() << "no ExitError";
    } catch (const ExitError& exit) {
        EXPECT_EQ(exit.GetStatus(), 1);
    }
}

TEST_F(InstallMethodYumTest, AYumKilledBySignalFailsInAnyLocaleOfTheInstaller) {
    // The script kills its own shell after printing. The exit code 0 given here never takes
    // effect, and the method must treat death by signal as a failure.
    yum_.Reply("-y install gcc", "Resolving Dependencies\n", 0, "kill -KILL $$");
    EXPECT_EQ(InstallGcc(), "Failed to install package gcc using YUM");

    // The child's own environment says LANG=C, whatever the installer's is.
    yum_.Reply("-y install gcc", "Complete!\n");
    // The installer's LANG is still German here, and yum's success has to be recognised all the
    // same.
    EXPECT_EQ(InstallGcc(), "");
}

TEST_F(InstallMethodYumTest, AMirrorFailureStopsOnlyTheYumStartedHere) {
    // Another yum of the machine, which must survive.
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The process is a plain sleep that carries "yum" as its argument zero, standing in for an
        // unrelated yum.
        execl("/bin/sleep", "yum", "30", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit ends the child at once, so it does not go on
        // running the tests as a second copy.
        _exit(127);
    }
    // After the mirror failure the script waits 30 seconds and would then report success. The
    // background sleep has its output redirected, so it does not hold the method's pipe open once
    // the shell is killed.
    yum_.Reply("-y install gcc", kMirrorFailure, 0,
               "sleep 30 >/dev/null 2>&1 & wait; echo 'Complete!'");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(InstallGcc(), "Failed to install package gcc using YUM");  // the console: stop
    // Well under the 30 seconds of the sleep, so the method must have stopped yum and not waited
    // for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(log_.Text().find("YUM transaction cancelled by user, killing."), std::string::npos);
    // Stopping by name would hit every yum of the machine, so no such command may be started.
    EXPECT_EQ(scope_.CommandsStartingWith("killall"), Strings{});
    EXPECT_EQ(kill(other, 0), 0);
    kill(other, SIGKILL);
    // Collects the ended child, which would otherwise stay as a zombie until the test program
    // exits.
    waitpid(other, nullptr, 0);
}

TEST_F(InstallMethodYumTest, TheMirrorQuestionNamesTheHostOfTheLastAddress) {
    TextUiActive = 1;
    yum_.Reply("-y install gcc",
               std::string(kMirrorFailure) + "see ftp://\nTrying other mirror.\n" +
                   "https://second.example.net/repo/x: [Errno 14] HTTP Error 404\n" +
                   "and ftp://\nTrying other mirror.\nComplete!\n");
    // One answer for each of the three questions. False is the first button, and yum then runs on
    // to "Complete!", so the install succeeds.
    test_support::Fake().answers = {false, false, false};  // "Continue" each time
    EXPECT_EQ(InstallGcc(), "");
    Strings texts;
    for (const auto& dialog : test_support::Fake().dialogs) texts.push_back(dialog.text);
    // After each question the remembered host is forgotten.
    EXPECT_EQ(texts, (Strings{"YUM has failed to access the repository at mirror.example.org.",
                              "YUM has failed to access the repository at .",
                              "YUM has failed to access the repository at second.example.net."}));
    const test_support::DialogCall& dialog = test_support::Fake().dialogs[0];
    EXPECT_EQ(dialog.title, "Message");
    EXPECT_EQ(dialog.text2,
              "You may choose \"Continue\" to try to download these packages from another "
              "mirror.");
    EXPECT_EQ(dialog.button1, "Continue");
    EXPECT_EQ(dialog.button2, "Skip");
    // The preselected button is "Skip" here, whereas the dialog after a failed install preselects
    // "Exit".
    EXPECT_TRUE(dialog.default_second);
}

TEST_F(InstallMethodYumTest, SkipsWhatRpmKnowsAndRefusesRpmFilesAndCutCommands) {
    test_support::RpmPackage prerequisite;
    prerequisite.name = "vt-prereq";
    prerequisite.version = "1.0";
    prerequisite.release = "1";
    prerequisite.summary = "Installed already";
    prerequisite.description = "Installed already.";
    // The method's query names no database, so the package goes into the one under the test's
    // private rpm home.
    ASSERT_EQ(test_support::RpmInstallDirectly(test_support::TestRpm(prerequisite),
                                               home_.path() + "/.rpmdb"),
              0);
    FilePackage installed("vt-prereq", "vt-prereq", "", "", {}, false);
    method_->Install(installed, nullptr, nullptr);
    // The answer from rpm is enough; yum must not be started for a package that is present.
    EXPECT_TRUE(yum_.Calls().empty());
    EXPECT_NE(log_.Text().find("InstallMethodYUM: installation of already installed package "
                               "vt-prereq was requested, skipping."),
              std::string::npos);
    EXPECT_TRUE(method_->IsInstalled("vt-prereq"));
    // The name must match as a whole: an installed vt-prereq says nothing about a longer name that
    // begins with it.
    EXPECT_FALSE(method_->IsInstalled("vt-prereq-other"));
    method_->Remove(installed);  // never removes anything
    EXPECT_TRUE(method_->IsInstalled("vt-prereq"));

    // The name alone exceeds the limit of 4351 characters for a command. The check has to come
    // before the start, which the empty list of yum calls confirms.
    const std::string long_name(4400, 'n');
    FilePackage too_long(long_name, long_name, "", "", {}, false);
    try {
        method_->Install(too_long, nullptr, nullptr);
        FAIL() << "no error";
    } catch (const YumError& error) {
        EXPECT_NE(std::string(error.GetDescription()).find("longer than 4351 characters"),
                  std::string::npos);
    }
    EXPECT_TRUE(yum_.Calls().empty());

    // Without the last argument the package counts as a local RPM file. That is a caller's
    // mistake, so it is reported as InternalError and not as the YumError of a failed install.
    FilePackage file("/tmp/some.rpm", "some", "1", "1");
    try {
        method_->Install(file, nullptr, nullptr);
        FAIL() << "no error";
    } catch (const InternalError& error) {
        EXPECT_NE(std::string(error.GetDescription())
                      .find("Trying to install rpm package by YUM install method"),
                  std::string::npos);
    }
}

}  // namespace
