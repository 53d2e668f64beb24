#include "linux_install/registration/registration_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "linux_install/registration/register_helper.h"
#include "linux_install/registration/registration_error.h"
#include "tests/linux_install/registration/registration_test_env.h"
#include "tests/support/scoped_env.h"
#include "tests/support/text_lines.h"
#include "tests/support/zip_writer.h"

namespace {

using registration_test::Pauses;
using test_support::Fake;

const char kHeader[] = "Failed to register the agent on the management server.";

class RegistrationToolTest : public registration_test::RegistrationTest {
protected:
    // A credentials helper prepared from the options of an unattended run.
    std::unique_ptr<RegisterHelper> CredentialsHelper(const char* address, const char* login,
                                                      const char* password) {
        EXPECT_TRUE(test_support::UseResourceArchive(
            test_support::BuildZip({{"cert_bundle.pem", "-----BEGIN CERTIFICATE-----\n"}})));
        Options::nimbrel = address;
        Options::login = login;
        Options::password = password;
        auto helper = std::make_unique<RegisterOnNimbrelHelper>();
        helper->PrepareRegistration();
        return helper;
    }
    std::unique_ptr<RegisterHelper> TokenHelper(const char* address, const char* token) {
        Options::nimbrel = address;
        Options::token = token;
        auto helper = std::make_unique<RegisterMspWithTokenHelper>();
        helper->PrepareRegistration();
        return helper;
    }
    std::vector<std::string> WindowEvents() const {
        std::vector<std::string> events;
        for (const auto& record : Fake().progress) events.push_back(record.event);
        return events;
    }
};

TEST_F(RegistrationToolTest, CredentialsReachTheToolWholeAndTheLogMasksThePassword) {
    FakeTool("exit 0");
    const char* password = "p'w $(touch pwned);x";
    auto helper = CredentialsHelper("https://cloud.example/a b", "o'neil;$(touch pwned)", password);
    EXPECT_TRUE(helper->Register());
    const std::vector<std::vector<std::string>> calls = ToolCalls();
    ASSERT_EQ(calls.size(), 1u);
    const std::string base64 = "cCd3ICQodG91Y2ggcHduZWQpO3g=";
    EXPECT_EQ(calls[0],
              (std::vector<std::string>{"-o", "register", "--raw", "-a",
                                        "https://cloud.example/a b", "-s", "zvs", "-t", "cloud",
                                        "-u", "o'neil;$(touch pwned)", "-b", "-p", base64}));
    EXPECT_NE(access("pwned", F_OK), 0);
    const std::vector<std::string> commands = LogLines("Try to run command: ");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], "Try to run command: '" + base_ +
                               "/RegisterAgentTool/RegisterAgent' -o register --raw -a "
                               "'https://cloud.example/a b' -s zvs -t cloud -u "
                               "'o'\\''neil;$(touch pwned)' -b -p " +
                               std::string(strlen(password), '*'));
    EXPECT_EQ(log_.Text().find(base64), std::string::npos);
    EXPECT_EQ(log_.Text().find("touch pwned);x"), std::string::npos);
    EXPECT_EQ(LogLines("Register ZVS").size(), 1u);
    EXPECT_EQ(LogLines("register_helper successful").size(), 1u);
    EXPECT_TRUE(Pauses().empty());
    EXPECT_TRUE(Fake().dialogs.empty());
}

// While the tool or the role script runs, no process of the run but the program itself shows
// the token or the encoded password: every bash of the run records its own command line (through
// BASH_ENV, which a shell in between would read too), and the fake program those of its parents.
TEST_F(RegistrationToolTest, NoProcessButTheProgramShowsTheSecrets) {
    const std::string log = dir_.Join("processes");
    const std::string record =
        "{ printf '%s ' \"$p\"; tr '\\0' ' ' < /proc/$p/cmdline; echo; } >> '" + log + "'\n";
    const std::string hook = dir_.WriteFile("hook.sh", "p=$$\n" + record);
    const std::string parents =
        "p=$PPID\nwhile [ \"$p\" -gt 1 ]; do\n" + record +
        "p=$(sed -n 's/^PPid:[[:space:]]*//p' /proc/$p/status)\ndone\nexit 0";
    test_support::ScopedEnv bash_env("BASH_ENV");
    bash_env.Set(hook.c_str());
    FakeTool(parents);
    shell_.Add("veltsh", parents);
    const std::string token = "tok-SECRET-4711";
    EXPECT_TRUE(TokenHelper("https://reg.example", token.c_str())->Register());
    auto helper = CredentialsHelper("https://cloud.example", "u", "p");
    Options::qmsAddress = "qms.example";
    Options::qmsLogin = "admin";
    Options::qmsPassword = "qms-pass";
    EXPECT_TRUE(helper->InitQdmRole());

    const std::string tool = base_ + "/RegisterAgentTool/RegisterAgent";
    struct Secret {
        std::string text;
        std::string program;  // the only one whose command line may show it
    };
    const Secret kSecrets[] = {{token, tool}, {"cW1zLXBhc3M=", shell_path_}};
    const std::vector<std::string> lines =
        test_support::SplitLines(test_support::ReadFileOrDie(log));
    ASSERT_FALSE(lines.empty());
    for (const Secret& secret : kSecrets) {
        size_t shown = 0;
        for (const std::string& line : lines) {
            if (line.find(secret.text) == std::string::npos) continue;
            ++shown;
            // "<pid> /bin/bash <program> <arguments>": the fake program itself.
            const std::string command = line.substr(line.find(' ') + 1);
            EXPECT_EQ(command.rfind("/bin/bash " + secret.program + " ", 0), 0u) << line;
        }
        EXPECT_EQ(shown, 1u) << secret.text;
    }
}

TEST_F(RegistrationToolTest, WithoutAnAddressTheDefaultServiceIsAsked) {
    FakeTool("exit 0");
    auto helper = CredentialsHelper(nullptr, "u", "p");
    EXPECT_TRUE(helper->Register());
    ASSERT_EQ(ToolCalls().size(), 1u);
    EXPECT_EQ(ToolCalls()[0][4], "https://cloud.veltran.com");
}

TEST_F(RegistrationToolTest, ATokenFromOutsideIsOneArgumentAndNeverLogged) {
    FakeTool("exit 0");
    const std::string token = "t0k'\"; $(touch pwned) `id` |&";
    auto helper = TokenHelper("https://reg.example", token.c_str());
    EXPECT_TRUE(helper->Register());
    const std::vector<std::vector<std::string>> calls = ToolCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0],
              (std::vector<std::string>{"-o", "register", "--raw", "-s", "zvs", "-t", "cloud", "-a",
                                        "https://reg.example", "--token", token}));
    const std::vector<std::string> commands = LogLines("Try to run command: ");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], "Try to run command: '" + base_ +
                               "/RegisterAgentTool/RegisterAgent' -o register --raw -s zvs -t "
                               "cloud -a 'https://reg.example' --token " +
                               std::string(token.size(), '*'));
    for (const char* part : {"t0k", "touch", "`id`"})
        EXPECT_EQ(log_.Text().find(part), std::string::npos) << part;
    EXPECT_EQ(LogLines("RegisterAgent tool successful").size(), 1u);
}

TEST_F(RegistrationToolTest, RetriesUntilTheToolSucceedsWithTheWindowMoving) {
    // Fails twice, then succeeds.
    FakeTool(
        "n=$(cat \"$0.count\" 2>/dev/null || echo 0); echo $((n + 1)) > \"$0.count\"\n"
        "[ $n -ge 2 ] || { echo \"try $n\"; exit 3; }\nexit 0");
    TextUiActive = 1;
    auto helper = TokenHelper("https://reg.example", "tok");
    EXPECT_TRUE(helper->Register());
    EXPECT_EQ(ToolCalls().size(), 3u);
    EXPECT_EQ(Pauses(), (std::vector<uint32_t>{10, 10}));
    EXPECT_EQ(WindowEvents(),
              (std::vector<std::string>{"window Registering on management server Registering the "
                                        "agent on the management server. This may take several "
                                        "minutes.",
                                        "window 0", "window 6", "window 13", "destroy"}));
    const std::vector<std::string> statuses = LogLines("ret: ");
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], "ret: 3");
    EXPECT_EQ(statuses[2], "ret: 0");
    EXPECT_NE(log_.Text().find(" Output try 1\n"), std::string::npos);
    EXPECT_TRUE(Fake().dialogs.empty());
}

TEST_F(RegistrationToolTest, AToolThatAlwaysFailsRunsSixteenTimesThenTheErrorBoxShows) {
    FakeTool("echo \"tool said no\"; exit 1");
    auto helper = CredentialsHelper("https://cloud.example", "u", "p");
    TextUiActive = 1;
    EXPECT_FALSE(helper->Register());
    EXPECT_EQ(ToolCalls().size(), 16u);
    EXPECT_EQ(Pauses(), std::vector<uint32_t>(16, 10));
    const std::vector<std::string> events = WindowEvents();
    ASSERT_EQ(events.size(), 18u);
    EXPECT_EQ(events[16], "window 100");
    EXPECT_EQ(events[17], "destroy");
    ASSERT_EQ(Fake().dialogs.size(), 1u);
    EXPECT_EQ(Fake().dialogs[0].kind, "ShowErrorWithDetails");
    EXPECT_EQ(Fake().dialogs[0].text, kHeader);
    EXPECT_EQ(Fake().dialogs[0].text2, "tool said no\n");
    EXPECT_EQ(Fake().dialogs[0].button1, "Close");
    EXPECT_EQ(LogLines("register_helper failed").size(), 1u);
}

TEST_F(RegistrationToolTest, TheErrorBoxFollowsTheStatus) {
    auto helper = TokenHelper("https://reg.example", "tok");
    const std::string unreachable =
        "The registration has failed because the backup agent on this machine could not access "
        "the management server at https://reg.\xC3\xA9x or the server returned an error "
        "response.\n\nEnsure that the server is accessible via the network. Then, retry the "
        "registration.";
    struct Case {
        int32_t status;
        const char* output;
        std::string header;  // empty: no box
        const char* details;
    };
    const Case kCases[] = {
        {0, "whatever", "", ""},
        {1, "raw text", kHeader, "raw text"},
        {2, "local",
         "The registration has failed because Zonal Vault Daemon could not be reached "
         "at localhost:43234\n\nEnsure that the service is started, 'localhost' "
         "resolves to 127.0.0.1 in the /etc/hosts file, and port 43234 is open and "
         "available. Then, retry the registration.",
         "local"},
        {3, R"(7;{"error_description": "", "origin": {"text": "A", "suberror": {"text": "B"}}})",
         unreachable, "B"},
        {5, R"(7;{"origin": {"text": "A", "suberror": {"text": ""}}})", unreachable, "A"},
        {3, R"(7;{"error_description": "Say this"})", unreachable, "Say this"},
        {3, R"(500;{"error_description": "hidden"})", unreachable, ""},
        {3, "3;not json", unreachable, ""},
        {3, R"(3;"a json text")", unreachable, R"("a json text")"},
        {4, "anything", kHeader,
         "Failed to register the agent on the management server because the specified "
         "credentials are incorrect."},
        {6, "six", kHeader, ""},
        {-1, "", kHeader, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.status);
        Fake().dialogs.clear();
        helper->ShowRegistrationError("https://reg.\xE9x", c.status, c.output);
        if (c.header.empty()) {
            EXPECT_TRUE(Fake().dialogs.empty());
            continue;
        }
        ASSERT_EQ(Fake().dialogs.size(), 1u);
        EXPECT_EQ(Fake().dialogs[0].text, c.header);
        EXPECT_EQ(Fake().dialogs[0].text2, c.details);
    }
    EXPECT_NE(log_.Text().find("Showing registration error message with header:\n" + unreachable +
                               "\ndetails:\nB"),
              std::string::npos);
}

TEST(RegistrationErrorChain, TheDeepestTextWins) {
    struct Case {
        const char* json;
        const char* details;
    };
    const Case kCases[] = {
        {R"({"text": "A"})", "A"},
        {R"({"text": "A", "suberror": null})", "A"},
        {R"({"text": "A", "suberror": {"text": "B", "suberror": {"text": "C"}}})", "C"},
        {R"({"text": "A", "suberror": {"text": "B", "suberror": {"text": ""}}})", "B"},
        {R"({"text": "A", "suberror": {"suberror": {"text": "C"}}})", "C"},
        {R"({"text": "A", "suberror": {"text": 5}})", "A"},
        {R"({"text": true})", "true"},
        {R"({"text": "A", "suberror": "not an object"})", "A"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ExtractRegistrationErrorDetails(std::string("3;{\"origin\": ") + c.json + "}"),
                  c.details);
    }
    EXPECT_EQ(ExtractRegistrationErrorDetails(R"(3;{"origin": null})"), "");
    EXPECT_EQ(ExtractRegistrationErrorDetails(R"(3;{"other": 1})"), "");
    EXPECT_EQ(ExtractRegistrationErrorDetails("3;[1, 2]"), "[1, 2]");
    EXPECT_EQ(ExtractRegistrationErrorDetails(""), "");
    // Without ";" the whole output is the text.
    EXPECT_EQ(ExtractRegistrationErrorDetails(R"({"error_description": "D"})"), "D");
}

TEST_F(RegistrationToolTest, UnregisterRunsTheToolOnceAndTellsItsStatus) {
    FakeTool("[ \"$4\" = zvs ]");
    EXPECT_TRUE(UnregisterAgent("zvs"));
    EXPECT_FALSE(UnregisterAgent("qsn"));
    EXPECT_EQ(ToolCalls(),
              (std::vector<std::vector<std::string>>{{"-o", "unregister", "-s", "zvs"},
                                                     {"-o", "unregister", "-s", "qsn"}}));
    EXPECT_EQ(LogLines("Try to run command: '" + base_ +
                       "/RegisterAgentTool/RegisterAgent' -o unregister -s 'qsn'")
                  .size(),
              1u);
    EXPECT_TRUE(Pauses().empty());
    EXPECT_TRUE(Fake().progress.empty());
}

TEST_F(RegistrationToolTest, TheQdmRoleScriptGetsThePasswordInBase64AndTheLogNot) {
    auto helper = CredentialsHelper("https://cloud.example", "u", "p");
    Options::qmsAddress = "qms.example";
    Options::qmsLogin = "admin";
    EXPECT_FALSE(helper->InitQdmRole());
    EXPECT_TRUE(shell_.Calls("veltsh").empty());
    EXPECT_EQ(LogLines("Skip Init QDM - something (address/login/password) missed.").size(), 1u);

    Options::qmsPassword = "s3cret'";
    EXPECT_TRUE(helper->InitQdmRole());
    const auto calls = shell_.Calls("veltsh");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0],
              (std::vector<std::string>{shell_path_, base_ + "/Keepwell/init_qdm.py", "qms.example",
                                        "admin", "-base64", "czNjcmV0Jw=="}));
    EXPECT_EQ(LogLines("Try to run command: '" + shell_path_ + "' '" + base_ +
                       "/Keepwell/init_qdm.py' 'qms.example' 'admin' *****")
                  .size(),
              1u);
    EXPECT_EQ(log_.Text().find("czNjcmV0Jw=="), std::string::npos);
    EXPECT_EQ(LogLines("Init QDM successful.").size(), 1u);

    shell_.Add("veltsh", "exit 2");
    EXPECT_FALSE(helper->InitQdmRole());
    EXPECT_EQ(LogLines("Failed to Init QDM.").size(), 1u);
    // The token helpers have no role to initialise.
    EXPECT_FALSE(TokenHelper("https://reg.example", "tok")->InitQdmRole());
}

}  // namespace
