#include "enterprise/msp/nimbrel_api/nimbrel_api_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/loopback_servers.h"

namespace {

using test_support::LoopbackHttpServer;
using test_support::RecordedRequest;

TEST(NimbrelServerUrl, IsTrimmedAndGetsHttpsByDefault) {
    struct Case {
        const char* address;
        const char* url;
    };
    const Case kCases[] = {
        {"cloud.example", "https://cloud.example"},
        {"http://cloud.example", "http://cloud.example"},
        {" \tcloud.example/ \n", "https://cloud.example"},
        {"https://cloud.example//", "https://cloud.example/"},
        {"cloud.example\\", "https://cloud.example"},
        {"cloud.example:8443/base/", "https://cloud.example:8443/base"},
        {"", "https://"},
    };
    for (const Case& c : kCases) EXPECT_EQ(NormalizeServerUrl(c.address), c.url) << c.address;
    const RegistrationEndpoint endpoint = MakeAccountServerEndpoint("https://cloud.example:8443");
    EXPECT_EQ(endpoint.url, "https://cloud.example:8443");
    EXPECT_EQ(endpoint.port, 443);
}

TEST(NimbrelStatusError, TellsEachStatusByItsCodeAndMessage) {
    struct Case {
        int64_t status;
        uint32_t code;
        const char16_t* message;
    };
    const Case kCases[] = {
        {401, 0x640002, u"The login or password is incorrect."},
        {403, 0x640006,
         u"This account belongs to a backup service administrator. Use an account created "
         u"within an end-user company."},
        {423, 0x640005, u"The backup account is not activated or is disabled."},
        {503, 0x640003, u"The backup service is unavailable."},
        {404, 0x640003, u"An unexpected error has occurred. HTTP response code: 404."},
        {500, 0x640003, u"An unexpected error has occurred. HTTP response code: 500."},
        {400, 0x640003, u"An unexpected error has occurred. HTTP response code: 400."},
    };
    const auto site = COMMON_ERROR_SITE("tests/nimbrel", "Check", 9);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.status);
        try {
            MakeHttpStatusError(c.status, site);
            ADD_FAILURE() << "no error";
        } catch (const Common::Error& error) {
            EXPECT_EQ(error.GetCode(), c.code);
            EXPECT_EQ(error.GetText(), c.message);
            EXPECT_STREQ(error.GetHead()->function, "Check");
            const Common::ErrorInfo* head = error.GetHead();
            EXPECT_EQ(head->ops->GetIntParameter(head, "StatusCode"),
                      static_cast<uint64_t>(c.status));
            EXPECT_EQ(head->next, nullptr);
        }
    }
    for (int64_t status : {0, 200, 302, 399}) EXPECT_NO_THROW(MakeHttpStatusError(status, site));
}

class NimbrelApiClientTest : public ::testing::Test {
protected:
    bool Check(const LoopbackHttpServer& server, const std::u16string& password) {
        NimbrelApiClient client({server.Url(), server.port()}, {u"user@example", password},
                                test_support::GetTestCertificates().ca, nullptr);
        return client.CheckCredentials();
    }

    test_support::NoProxyEnvironment no_proxy_;
};

TEST_F(NimbrelApiClientTest, AnswersByTheStatusOfTheMachinesList) {
    LoopbackHttpServer server(LoopbackHttpServer::Tls::kServer);
    struct Case {
        int status;
        bool accepted;
        uint32_t error;  // 0: an answer
    };
    const Case kCases[] = {{200, true, 0},         {204, true, 0},         {399, true, 0},
                           {401, false, 0},        {403, false, 0},        {404, false, 0x640003},
                           {423, false, 0x640005}, {503, false, 0x640003}, {500, false, 0x640003}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.status);
        server.SetReplies(R"({"HEAD /api/1/users/self/machines": [{"status": )" +
                          std::to_string(c.status) + "}]}");
        try {
            EXPECT_EQ(Check(server, u"s3cr\u00e9t"), c.accepted);
            EXPECT_EQ(c.error, 0u);
        } catch (const Common::Error& error) {
            EXPECT_EQ(error.GetCode(), c.error);
            EXPECT_STREQ(error.GetHead()->function, "CheckCredentials");
            EXPECT_EQ(error.GetHead()->ops->GetIntParameter(error.GetHead(), "StatusCode"),
                      static_cast<uint64_t>(c.status));
        }
    }
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), std::size(kCases));
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "HEAD");
        EXPECT_EQ(request.target, "/api/1/users/self/machines");
        // "user@example:s3crét" in UTF-8, base64.
        EXPECT_EQ(request.Header("Authorization"), "Basic dXNlckBleGFtcGxlOnMzY3LDqXQ=");
        EXPECT_EQ(request.Header("Origin"), "https://cloud.veltran.com");
        EXPECT_EQ(request.body, "");
    }
}

TEST_F(NimbrelApiClientTest, TransferFailuresPassUnchanged) {
    const int closed = test_support::UnusedLoopbackPort();
    NimbrelApiClient refused({"https://127.0.0.1", closed}, {u"u", u"p"},
                             test_support::GetTestCertificates().ca, nullptr);
    try {
        refused.CheckCredentials();
        ADD_FAILURE() << "no error";
    } catch (const Common::Error& error) {
        EXPECT_EQ(error.GetCode(), 0x2470001u);
        EXPECT_EQ(error.GetHead()->next->code, 0x2260007u);
    }
    // The bundle of the resource archive is the only trust: the system's would not do.
    LoopbackHttpServer server(LoopbackHttpServer::Tls::kServer);
    NimbrelApiClient untrusted({server.Url(), server.port()}, {u"u", u"p"},
                               test_support::GetTestCertificates().unknown_ca, nullptr);
    EXPECT_THROW(untrusted.CheckCredentials(), Common::Error);
    EXPECT_TRUE(server.Requests().empty());
}

// The credentials go over https alone: an address of plain http, or a redirect to one, is a
// transfer error and that server hears nothing.
TEST_F(NimbrelApiClientTest, PlainHttpIsRefusedAlsoThroughARedirect) {
    LoopbackHttpServer plain;
    LoopbackHttpServer server(LoopbackHttpServer::Tls::kServer);
    plain.SetReplies(R"({"HEAD /api/1/users/self/machines": [{"status": 200}]})");
    server.SetReplies(R"({"HEAD /api/1/users/self/machines": [{"status": 301, "headers":
        {"Location": ")" +
                      plain.Url() + R"(/api/1/users/self/machines"}}]})");
    for (const LoopbackHttpServer* target : {&plain, &server}) {
        SCOPED_TRACE(target->Url());
        try {
            Check(*target, u"p");
            ADD_FAILURE() << "no error";
        } catch (const Common::Error& error) {
            EXPECT_EQ(error.GetCode(), 0x2470001u);
            EXPECT_EQ(error.GetHead()->next->code, 0x2260000u + CURLE_UNSUPPORTED_PROTOCOL);
        }
    }
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(NimbrelApiClientTest, UsesTheGivenProxy) {
    test_support::TinyProxy proxy("agent", "pw");
    LoopbackHttpServer server(LoopbackHttpServer::Tls::kServer);
    server.SetReplies(R"({"HEAD /api/1/users/self/machines": [{"status": 200}]})");
    const HttpProxySettings settings{"127.0.0.1", static_cast<uint16_t>(proxy.port()), "agent",
                                     "pw"};
    NimbrelApiClient client({server.Url(), server.port()}, {u"u", u"p"},
                            test_support::GetTestCertificates().ca, &settings);
    EXPECT_TRUE(client.CheckCredentials());
    const HttpProxySettings wrong{"127.0.0.1", static_cast<uint16_t>(proxy.port()), "agent", "no"};
    NimbrelApiClient refused({server.Url(), server.port()}, {u"u", u"p"},
                             test_support::GetTestCertificates().ca, &wrong);
    EXPECT_THROW(refused.CheckCredentials(), Common::Error);
    EXPECT_EQ(server.Requests().size(), 1u);
}

// The account server is always asked on port 443, whatever port the address names.
TEST_F(NimbrelApiClientTest, AsksPort443) {
    if (geteuid() != 0) GTEST_SKIP() << "binding 127.0.0.1:443 needs root";
    LoopbackHttpServer server(LoopbackHttpServer::Tls::kServer, 443);
    server.SetReplies(R"({"HEAD /api/1/users/self/machines": [{"status": 401}]})");
    const std::string url = NormalizeServerUrl(" localhost:8443/ ");
    NimbrelApiClient client(MakeAccountServerEndpoint(url), {u"u", u"p"},
                            test_support::GetTestCertificates().ca, nullptr);
    EXPECT_FALSE(client.CheckCredentials());
    EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
