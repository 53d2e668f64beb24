// Service control in a throw-away root: init scripts at "/etc/init.d/<name>", unit files at
// "/etc/systemd/system/<name>.service" and a fake systemctl (no systemd runs here), with the
// commands and log lines the installer writes.
#include "linux_install/driver/service_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "linux_install/driver/options.h"
#include "linux_install/driver/service_control_detail.h"
#include "linux_install/engine/installer_log.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throwaway_root.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;

// The fakes stand at this full path and their recorded calls begin with it, whereas the log shows
// the bare name "systemctl" as the installer writes the command.
constexpr char kSystemctl[] = "/usr/bin/systemctl";

std::string Script(const std::string& name) { return "/etc/init.d/" + name; }
std::string Unit(const std::string& name) { return "/etc/systemd/system/" + name + ".service"; }

// Builds the exact log line of one command, redirection included. The status is the raw wait
// status and not the exit code, which sits in its second byte: a script that ends with 3 is logged
// as 3 * 256 = 768.
std::string Launched(const std::string& command, int status) {
    return "Launched '" + command + " > /dev/null 2>&1', exit status " + std::to_string(status);
}

// Compares whole lines, so a message with any extra text around the expected one does not count.
bool Logged(const std::vector<std::string>& messages, const std::string& line) {
    return std::find(messages.begin(), messages.end(), line) != messages.end();
}

// The log lines that tell of a command.
std::vector<std::string> Commands(const std::vector<std::string>& messages) {
    std::vector<std::string> commands;
    // Keeps the order of the log, so a comparison with the result also checks the sequence of
    // commands and that no other command was launched.
    for (const std::string& message : messages) {
        if (message.rfind("Launched '", 0) == 0) commands.push_back(message);
    }
    return commands;
}

// Stands outside the fixture because RecordWait is a plain function without captures. It adds up
// every wait, so a test that expects 2 would also notice a second wait.
unsigned waited_seconds = 0;
void RecordWait(unsigned seconds) { waited_seconds += seconds; }

class ServiceControlTest : public testing::Test {
protected:
    // The option is a static that outlives a test, so it is cleared on both sides:
    // SkippedStartsRunNothing sets it, and a leftover 1 would make later starts return true
    // without running anything.
    ServiceControlTest() { Options::skipSvcStart = 0; }
    ~ServiceControlTest() override { Options::skipSvcStart = 0; }

    // Places a unit file for the service.
    void AddUnit(const std::string& name) {
        root_.Bind(files_.WriteFile(name + ".service", "[Service]\nExecStart=/bin/true\n"),
                   Unit(name));
    }
    // Runs `body` in the root with the installer log captured and the wait after a start
    // recorded instead of slept.
    void RunLogged(const std::function<void(const test_support::LogCapture&)>& body) {
        // The capture, the counter and the wait hook are set up inside the root, just before the
        // body, so the body sees only its own messages and seconds.
        root_.Run([&] {
            test_support::LogCapture log;
            waited_seconds = 0;
            Driver::detail::SetServiceStartWaitForTesting(RecordWait);
            body(log);
        });
    }

    // Members are destroyed in reverse order, so the root goes before the directory whose files
    // are bound into it. Keep files_ declared ahead of root_.
    test_support::FakeDriverScope scope_;
    test_support::TempDir files_;
    test_support::ThrowawayRoot root_;
};

TEST_F(ServiceControlTest, AServiceThatIsNotRunningAfterItsStartFails) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    // Only the "status" call fails here and "start" exits with 0, so the verdict has to come from
    // the status query and not from the start command.
    root_.AddFake(Script("veltran_zvs"), "[ \"$1\" = status ] && exit 3; exit 0");
    root_.AddFake(kSystemctl);
    RunLogged([](const test_support::LogCapture& log) {
        EXPECT_FALSE(StartService("veltran_zvs"));
        EXPECT_EQ(waited_seconds, 2u);
        const std::vector<std::string> messages = log.Messages();
        // The start is logged with 0 and the status with 768, which is exit code 3 times 256.
        EXPECT_EQ(Commands(messages),
                  (std::vector<std::string>{Launched("/etc/init.d/veltran_zvs start", 0),
                                            Launched("/etc/init.d/veltran_zvs status", 768)}));
        EXPECT_TRUE(Logged(messages, "- failed to start service 'veltran_zvs'.")) << log.Text();
    });
    EXPECT_EQ(root_.FakeCalls(Script("veltran_zvs")),
              (Calls{{Script("veltran_zvs"), "start"}, {Script("veltran_zvs"), "status"}}));
    // The fake systemctl is there to be called; the empty list shows that a service with an init
    // script never reaches it.
    EXPECT_EQ(root_.FakeCalls(kSystemctl), Calls{});

    // The failure is an error: a log that keeps only errors holds it, and none of the commands.
    root_.Run([] {
        const test_support::LogCapture errors(InstallerLog::kError);
        // This run bypasses RunLogged to choose its own log level, so it has to set the wait hook
        // itself; otherwise the start would not use the recorded wait.
        Driver::detail::SetServiceStartWaitForTesting(RecordWait);
        EXPECT_FALSE(StartService("veltran_zvs"));
        const std::vector<std::string> messages = errors.Messages();
        EXPECT_TRUE(Logged(messages, "- failed to start service 'veltran_zvs'.")) << errors.Text();
        EXPECT_EQ(Commands(messages), std::vector<std::string>{}) << errors.Text();
    });
}

TEST_F(ServiceControlTest, TheInitScriptWinsOverTheUnit) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    root_.AddFake(Script("veltran_agent"));
    AddUnit("veltran_agent");
    root_.AddFake(kSystemctl);
    // Both the script and the unit exist. The stop makes one call and the start makes two, since
    // the start alone is followed by a status query.
    RunLogged([](const test_support::LogCapture&) {
        StopService("veltran_agent");
        EXPECT_TRUE(StartService("veltran_agent"));
    });
    EXPECT_EQ(root_.FakeCalls(Script("veltran_agent")),
              (Calls{{Script("veltran_agent"), "stop"},
                     {Script("veltran_agent"), "start"},
                     {Script("veltran_agent"), "status"}}));
    EXPECT_EQ(root_.FakeCalls(kSystemctl), Calls{});
}

TEST_F(ServiceControlTest, AUnitAloneGoesThroughSystemctl) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    AddUnit("veltran_rsm");
    // An init script that cannot be run counts as none.
    root_.Bind(files_.WriteFile("plain", "#!/bin/sh\nexit 0\n"), Script("veltran_rsm"));
    // In a systemctl call the verb comes before the service name, so "$1" is the verb and the fake
    // can fail "status" alone, just as the init script did above.
    root_.AddFake(kSystemctl, "[ \"$1\" = status ] && exit 3; exit 0");
    RunLogged([](const test_support::LogCapture& log) {
        StopService("veltran_rsm");
        EXPECT_FALSE(StartService("veltran_rsm"));
        EXPECT_EQ(waited_seconds, 2u);
        EXPECT_EQ(Commands(log.Messages()),
                  (std::vector<std::string>{Launched("systemctl stop veltran_rsm", 0),
                                            Launched("systemctl start veltran_rsm", 0),
                                            Launched("systemctl status veltran_rsm", 768)}));
    });
    // The calls hold the service name as a separate last argument, without the ".service" suffix
    // that the unit file carries.
    EXPECT_EQ(root_.FakeCalls(kSystemctl), (Calls{{kSystemctl, "stop", "veltran_rsm"},
                                                  {kSystemctl, "start", "veltran_rsm"},
                                                  {kSystemctl, "status", "veltran_rsm"}}));
}

TEST_F(ServiceControlTest, AServiceWithNeitherCountsAsStarted) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    root_.AddFake(kSystemctl);
    // With neither a script nor a unit there is nothing to launch: the stop does nothing, and the
    // start reports success without a status query or a wait.
    RunLogged([](const test_support::LogCapture& log) {
        StopService("veltran_qsm");
        EXPECT_TRUE(StartService("veltran_qsm"));
        EXPECT_EQ(Commands(log.Messages()), std::vector<std::string>{});
        EXPECT_EQ(waited_seconds, 0u);
    });
    EXPECT_EQ(root_.FakeCalls(kSystemctl), Calls{});
}

TEST_F(ServiceControlTest, SkippedStartsRunNothing) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    // The fake fails whatever it is asked, so a start that ran it in spite of the option would
    // return false and leave a recorded call.
    root_.AddFake(Script("veltran_zvs"), "exit 3");
    Options::skipSvcStart = 1;
    RunLogged([](const test_support::LogCapture& log) {
        EXPECT_TRUE(StartService("veltran_zvs"));
        EXPECT_EQ(Commands(log.Messages()), std::vector<std::string>{});
    });
    EXPECT_EQ(root_.FakeCalls(Script("veltran_zvs")), Calls{});
}

TEST_F(ServiceControlTest, AStopTellsTheScriptNotToHandOverToSystemd) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    // The fake turns the variable into an exit code: with the value 1 it ends with 0, otherwise
    // with 9, which the log would show as 9 * 256 = 2304.
    root_.AddFake(Script("veltran_agent"), "[ \"$SYSTEMCTL_SKIP_REDIRECT\" = 1 ] || exit 9");
    RunLogged([](const test_support::LogCapture& log) {
        // Cleared first so that a value inherited from the environment of the test run cannot make
        // the test pass.
        unsetenv("SYSTEMCTL_SKIP_REDIRECT");
        StopService("veltran_agent");
        EXPECT_EQ(Commands(log.Messages()),
                  (std::vector<std::string>{Launched("/etc/init.d/veltran_agent stop", 0)}));
        // StopService sets the variable in its own process and leaves it set after it returns.
        EXPECT_STREQ(getenv("SYSTEMCTL_SKIP_REDIRECT"), "1");
    });
}

}  // namespace
