// The web console link: the commands it runs, compared through the command recorder, against a
// fake link tool in the product family directory of a temporary base directory.
#include "linux_install/driver/web_console_link.h"

#include <gtest/gtest.h>
#include <pwd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "linux_install/driver/feature_predicates.h"
#include "linux_install/driver/services/product_dirs_detail.h"
#include "linux_install/driver/web_console_link_detail.h"
#include "linux_install/engine/install_method_detail.h"
#include "linux_install/engine/install_transaction.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/fake_programs.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using Commands = std::vector<std::string>;

// Each test starts with an empty product directory under a temporary base, and the code under test
// is pointed at it. The observer set by the constructor copies every command string it is given
// into commands_, so a test can compare both the exact shell text and, through family_, the
// arguments that the fake tool received.
class WebConsoleLinkTest : public testing::Test {
protected:
    WebConsoleLinkTest() {
        Driver::detail::SetBaseDirectoryForTesting(base_.path().c_str());
        Engine::detail::SetCommandObserverForTesting(
            [this](const std::string& command) { commands_.push_back(command); });
    }
    // The observer captures this and writes to commands_, so it must be taken away before the
    // members are destroyed; a command run later would otherwise write into a dead fixture.
    ~WebConsoleLinkTest() override { Engine::detail::SetCommandObserverForTesting(nullptr); }

    std::string Tool() const { return base_.Join("Keepwell/ZVSWebConsoleLink"); }

    test_support::FakeDriverScope scope_;
    test_support::TempDir base_;
    // Must stay declared after base_, because its initializer calls base_.Join and members are
    // built in declaration order.
    test_support::FakeProgramFolder family_{base_.Join("Keepwell")};
    Commands commands_;
};

TEST_F(WebConsoleLinkTest, ResolvesTheAddressThatTheToolShows) {
    // The script prints the address only for show_url and exits with 0 for everything else, so
    // save_url succeeds without output. The two line feeds are there to show that the output comes
    // back untrimmed.
    const std::string kShows =
        "[ \"$1\" = show_url ] && printf 'http://127.0.0.1:9877/\\n\\n' && exit 0; exit 0";
    struct Case {
        const char* name;
        bool stores_address;
        uint32_t port;
        std::string body;
        Commands commands;
        std::string address;
    };
    const std::string show = Tool() + " show_url 2>/dev/null";
    const std::string save = Tool() + " save_url \"http://127.0.0.1:9877\" 2>/dev/null";
    // Saving needs both an edition that stores the address and a port other than 0. With true and
    // 0 only show runs; with true and 9877 save runs first and show follows. The last case prints
    // an address but exits with 1, and its output is dropped.
    const Case kCases[] = {
        {"port 0", true, 0, kShows, {show}, "http://127.0.0.1:9877/\n\n"},
        {"an edition that keeps no address",
         false,
         9877,
         kShows,
         {show},
         "http://127.0.0.1:9877/\n\n"},
        {"an edition that keeps the address",
         true,
         9877,
         kShows,
         {save, show},
         "http://127.0.0.1:9877/\n\n"},
        {"the tool fails", false, 0, "echo 'http://127.0.0.1:1/'; exit 1", {show}, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // commands_ would otherwise grow from case to case. The call record of family_ is not
        // reset here, which the index used after the loop relies on.
        commands_.clear();
        family_.Add("ZVSWebConsoleLink", c.body);
        EXPECT_EQ(Driver::detail::ResolveWebConsoleLinkOfEdition(c.stores_address, c.port),
                  c.address);
        EXPECT_EQ(commands_, c.commands);
    }
    // Counted over all cases: calls 0 and 1 are the show_url of the first two, call 2 is the
    // save_url of the third. The shell has removed the double quotes, so the tool sees the bare
    // address.
    EXPECT_EQ(family_.Calls("ZVSWebConsoleLink").at(2),
              (std::vector<std::string>{Tool(), "save_url", "http://127.0.0.1:9877"}));
}

TEST_F(WebConsoleLinkTest, ThisEditionKeepsNoAddress) {
    const InstallTransaction transaction(nullptr, nullptr, false);
    EXPECT_FALSE(HasWebConsoleLink(transaction));
}

TEST_F(WebConsoleLinkTest, LogsEveryCallOfTheTool) {
    test_support::LogCapture log;
    // No fake was added to the family directory, so the shell ends with 127, its status for a
    // command that is not found. Its complaint goes to stderr and therefore to /dev/null, which
    // leaves the logged output empty.
    EXPECT_EQ(Driver::detail::ResolveWebConsoleLinkOfEdition(false, 0), "");
    EXPECT_NE(
        log.Text().find("Cmd: " + Tool() + " show_url 2>/dev/null\n Result: 127\n Output: \n"),
        std::string::npos)
        << log.Text();
}

TEST_F(WebConsoleLinkTest, OpensTheConsoleAsTheUserBehindSudo) {
    test_support::FakeProgramFolder path_fakes(base_.Join("bin"));
    path_fakes.Add("sudo");
    family_.Add("ZVSWebConsoleLink");
    test_support::ScopedEnv path("PATH");
    path.Set(path_fakes.PathFirst(getenv("PATH") != nullptr ? getenv("PATH") : "").c_str());
    test_support::ScopedEnv sudo_uid("SUDO_UID");
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Copied at once, since getpwnam returns static storage that a later user lookup may
    // overwrite.
    const std::string uid = std::to_string(nobody->pw_uid);

    sudo_uid.Set(uid.c_str());
    OpenWebConsoleLink();
    ASSERT_TRUE(path_fakes.WaitForCalls("sudo", 1));
    // The "#" makes sudo read the number as a user ID instead of a name. In the command line it
    // stands in single quotes, because a bare "#" at the start of a word begins a shell comment;
    // the quotes are gone by the time sudo sees its arguments.
    EXPECT_EQ(path_fakes.Calls("sudo")[0],
              (std::vector<std::string>{path_fakes.path() + "/sudo", "-u", "#" + uid, Tool()}));

    // An ID without an account and an unset SUDO_UID end the same way: the tool is started
    // directly, without sudo.
    sudo_uid.Set("4000000000");  // no such user
    OpenWebConsoleLink();
    sudo_uid.Unset();
    OpenWebConsoleLink();
    ASSERT_TRUE(family_.WaitForCalls("ZVSWebConsoleLink", 2));
    EXPECT_EQ(family_.Calls("ZVSWebConsoleLink")[0], std::vector<std::string>{Tool()});

    EXPECT_EQ(commands_, (Commands{"sudo -u '#" + uid + "' '" + Tool() + "' >/dev/null 2>&1",
                                   Tool() + " >/dev/null 2>&1", Tool() + " >/dev/null 2>&1"}));
}

}  // namespace
