#include "linux_install/registration/register_helper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "linux_install/engine/installer_errors.h"
#include "linux_install/registration/base64_encode.h"
#include "tests/linux_install/registration/registration_test_env.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::Fake;
using test_support::LoopbackHttpServer;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RegistrationBase64, EncodesEachGroupWithItsPadding) {
    struct Case {
        const char* text;
        const char* encoded;
    };
    const Case kCases[] = {{"", ""},
                           {"a", "YQ=="},
                           {"ab", "YWI="},
                           {"abc", "YWJj"},
                           {"abcd", "YWJjZA=="},
                           {"\xff\xfe?", "//4/"},
                           {"p@ss", "cEBzcw=="}};
    for (const Case& c : kCases) EXPECT_EQ(Base64EncodeString(c.text), c.encoded) << c.text;
    EXPECT_EQ(Base64EncodeString(std::string("\0\0", 2)), "AAA=");
}

class RegisterHelperTest : public registration_test::RegistrationTest {
protected:
    RegisterHelperTest() {
        // The account check trusts the test CA only through the archive's bundle.
        EXPECT_TRUE(test_support::UseResourceArchive(test_support::BuildZip(
            {{"cert_bundle.pem", ReadWhole(test_support::GetTestCertificates().ca)}})));
    }

    void ReplyToCheck(const std::string& statuses) {
        server_.SetReplies(R"({"HEAD /api/1/users/self/machines": [)" + statuses + "]}");
    }
    std::vector<std::string> DialogKinds() const {
        std::vector<std::string> kinds;
        for (const auto& dialog : Fake().dialogs)
            kinds.push_back(dialog.kind +
                            (dialog.kind == "ShowErrorBox" ? ": " + dialog.text : ""));
        return kinds;
    }

    LoopbackHttpServer server_{LoopbackHttpServer::Tls::kServer};
};

TEST_F(RegisterHelperTest, TheChoiceFollowsTheOptions) {
    struct Case {
        const char* token;
        const char* nimbrel;
        int oauth2_allowed;
        const std::type_info& helper;
    };
    const Case kCases[] = {
        {"tok", "https://reg.example", 1, typeid(RegisterMspWithTokenHelper)},
        {"tok", nullptr, 0, typeid(RegisterMspWithTokenHelper)},
        {nullptr, "https://reg.example", 1, typeid(RegisterMspOauth2Helper)},
        {nullptr, nullptr, 1, typeid(RegisterOnNimbrelHelper)},
        {nullptr, "https://reg.example", 0, typeid(RegisterOnNimbrelHelper)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.helper.name());
        Options::token = c.token;
        Options::nimbrel = c.nimbrel;
        OAuth2Allowed = c.oauth2_allowed;
        const std::unique_ptr<RegisterHelper> helper = ChooseRegisterHelper();
        ASSERT_NE(helper, nullptr);
        EXPECT_EQ(typeid(*helper), c.helper);
    }
}

TEST_F(RegisterHelperTest, LocalRegistrationIsImpossibleForEveryHelper) {
    std::vector<std::unique_ptr<RegisterHelper>> helpers;
    helpers.push_back(std::make_unique<RegisterOnNimbrelHelper>());
    helpers.push_back(std::make_unique<RegisterMspWithTokenHelper>());
    helpers.push_back(std::make_unique<RegisterMspOauth2Helper>());
    for (auto& helper : helpers) {
        helper->SetNeedsReregistration(true);
        try {
            helper->RegisterLocally();
            ADD_FAILURE() << "no error";
        } catch (const InternalError& error) {
            EXPECT_NE(std::string(error.GetDescription())
                          .find("Local registration on Nimbrel is impossible"),
                      std::string::npos);
            EXPECT_EQ(error.GetFile().rfind("linux_install/registration/", 0), 0u);
        }
    }
}

TEST_F(RegisterHelperTest, TheDialogAsksAgainUntilTheServiceAcceptsTheCredentials) {
    TextUiActive = 1;
    Options::nimbrel = "localhost/";
    Options::login = "opt-user";
    Options::password = "opt-pass";
    Registration::detail::SetServerPortForTesting(server_.port());
    ReplyToCheck(R"({"status": 401}, {"status": 503}, {"status": 500}, {"status": 200})");
    Fake().entry_values = {"u1", "p1", "u2", "p2", "u3", "p3", "user@x", "s3cr\xC3\xA9t"};
    RegisterOnNimbrelHelper helper;
    helper.PrepareRegistration();

    EXPECT_EQ(DialogKinds(),
              (std::vector<std::string>{
                  "RunDialogWithSubgrid", "ShowErrorBox: The credentials are incorrect.",
                  "RunDialogWithSubgrid", "ShowErrorBox: Cannot connect to the account server.",
                  "RunDialogWithSubgrid", "ShowErrorBox: Cannot connect to the account server.",
                  "RunDialogWithSubgrid"}));
    const auto& dialog = Fake().dialogs[0];
    EXPECT_EQ(dialog.title, "Backup Agent");
    EXPECT_EQ(dialog.text,
              "Enter the backup account credentials to register this machine in the "
              "backup service. Do not enter the administrator credentials.");
    EXPECT_EQ(dialog.button1, "Next >");
    EXPECT_EQ(dialog.button2, "Cancel");
    // Every showing starts from the options, not from what was typed.
    EXPECT_EQ(Fake().entry_initial_values,
              (std::vector<std::string>{"opt-user", "opt-pass", "opt-user", "opt-pass", "opt-user",
                                        "opt-pass", "opt-user", "opt-pass"}));
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic dTE6cDE=");
    EXPECT_EQ(requests[3].Header("Authorization"), "Basic dXNlckB4OnMzY3LDqXQ=");
    EXPECT_EQ(LogLines("Credentials checker begin. Address: localhost/, User: u1").size(), 1u);
    EXPECT_EQ(LogLines("Credentials checker result: false").size(), 1u);
    EXPECT_EQ(LogLines("Credentials checker result: true").size(), 1u);
    EXPECT_EQ(LogLines("Credentials checker exception: ").size(), 2u);
    EXPECT_EQ(log_.Text().find("s3cr"), std::string::npos);

    // The registration then uses what the service accepted.
    FakeTool("exit 0");
    EXPECT_TRUE(helper.Register());
    ASSERT_EQ(ToolCalls().size(), 1u);
    EXPECT_EQ(ToolCalls()[0][4], "localhost/");
    EXPECT_EQ(ToolCalls()[0][10], "user@x");
    EXPECT_EQ(ToolCalls()[0][13], "czNjcsOpdA==");
}

TEST_F(RegisterHelperTest, TransferFailuresShowTheirCodeAndCancelEndsTheRun) {
    TextUiActive = 1;
    Options::nimbrel = "https://127.0.0.1";
    Registration::detail::SetServerPortForTesting(test_support::UnusedLoopbackPort());
    // Next, then Cancel.
    Fake().answers = {false, true};
    Fake().entry_values = {"u", "p\xff"};
    RegisterOnNimbrelHelper helper;
    try {
        helper.PrepareRegistration();
        ADD_FAILURE() << "no exit";
    } catch (const ExitError& exit) {
        EXPECT_EQ(exit.GetStatus(), 0);
    }
    EXPECT_EQ(DialogKinds(),
              (std::vector<std::string>{"RunDialogWithSubgrid",
                                        "ShowErrorBox: Unexpected error. Return code: " +
                                            std::to_string(static_cast<int32_t>(0xE60004)),
                                        "RunDialogWithSubgrid"}));
    // A refused connection.
    Fake().dialogs.clear();
    Fake().answers = {false, true};
    Fake().entry_values = {"u", "p"};
    EXPECT_THROW(helper.PrepareRegistration(), ExitError);
    EXPECT_EQ(DialogKinds(),
              (std::vector<std::string>{"RunDialogWithSubgrid",
                                        "ShowErrorBox: Unexpected error. Return code: 38207489",
                                        "RunDialogWithSubgrid"}));
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(RegisterHelperTest, UnattendedRunsTakeTheOptionsUnchecked) {
    Options::login = "u";
    Options::password = "p";
    RegisterOnNimbrelHelper helper;
    helper.PrepareRegistration();
    EXPECT_TRUE(Fake().dialogs.empty());
    EXPECT_TRUE(server_.Requests().empty());
    FakeTool("exit 0");
    EXPECT_TRUE(helper.Register());
    EXPECT_EQ(ToolCalls()[0][4], "https://cloud.veltran.com");
    EXPECT_EQ(ToolCalls()[0][10], "u");
}

TEST_F(RegisterHelperTest, TheTokenHelperTakesAddressAndToken) {
    Options::nimbrel = "https://reg.example";
    Options::token = "tok";
    const std::unique_ptr<RegisterHelper> helper = ChooseRegisterHelper();
    helper->PrepareRegistration();
    FakeTool("exit 0");
    EXPECT_TRUE(helper->Register());
    EXPECT_EQ(ToolCalls()[0][8], "https://reg.example");
    EXPECT_EQ(ToolCalls()[0][10], "tok");
}

}  // namespace
