/*
 * Runs the registration client against scripted HTTPS servers on the loopback interface. The
 * client first fetches a configuration document, takes the device and token endpoints from it,
 * asks the device endpoint for codes and then polls the token endpoint until it gets a token, a
 * refusal, an expiry or a cancel. The servers record what arrives, so the tests check the requests
 * sent as well as the results returned. The fixture shortens the poll interval and installs the
 * test certificate authority before each test, and resets both afterwards.
 */
#include "enterprise/tools/register_agent/server_api_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/loopback_servers.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::LoopbackHttpServer;
using test_support::RecordedRequest;

// Length of one poll "second" in milliseconds, so an interval of 5 waits 200 ms in these tests.
constexpr uint32_t kPollSecondMs = 40;

// The configuration document of a server whose endpoints lie on `endpoints`.
std::string ConfigurationReplies(const LoopbackHttpServer& endpoints) {
    // The body is a JSON document inside a JSON string, which is why its quotes carry backslashes.
    // The text ends with the brace that closes the whole script; several tests cut off that last
    // character to append a route for another path.
    const std::string base = endpoints.Url();
    return R"({"GET /bc/.well-known/openid-configuration": [{"status": 200, "body":
        "{\"device_authorization_endpoint\": \")" +
           base + R"(/device\", \"token_endpoint\": \")" + base + R"(/token\"}"}]})";
}

// The poll length and the trust store are set through free functions, not on a client, so they
// outlast a single client. TearDown must reset them, or they would carry over into later tests in
// the same process.
class ServerApiClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        detail::SetPollSecondForTest(kPollSecondMs);
        detail::SetTrustStoreForTest(test_support::GetTestCertificates().ca);
    }
    void TearDown() override {
        detail::SetPollSecondForTest(0);
        detail::SetTrustStoreForTest("");
    }

    // Gives a new client that knows no endpoints yet, so its first exchange begins with the
    // configuration request. The "/bc" suffix is why that request arrives at
    // /bc/.well-known/openid-configuration.
    std::unique_ptr<ServerApiClient> ClientFor(const LoopbackHttpServer& server) {
        return std::make_unique<ServerApiClient>(RegistrationEndpoint{server.Url() + "/bc", 0},
                                                 nullptr);
    }

    // Both members are constructed before SetUp runs and destroyed after TearDown, so they cover
    // the whole life of the clients made in a test body.
    test_support::NoProxyEnvironment no_proxy_;
    registry_test::SystemDirectory registry_;  // the client reads its defaults from there
};

TEST_F(ServerApiClientTest, DeviceAuthorizationGoesToTheConfiguredEndpoint) {
    LoopbackHttpServer registration{LoopbackHttpServer::Tls::kServer};
    // A second server for the endpoints shows that the client follows the addresses in the
    // document, instead of sending everything to the registration host.
    LoopbackHttpServer endpoints{LoopbackHttpServer::Tls::kServer};
    registration.SetReplies(ConfigurationReplies(endpoints));
    endpoints.SetReplies(R"({"POST /device": [{"status": 200, "body": "{\"device_code\": \"dc+1\",)"
                         R"( \"user_code\": \"WXYZ\", \"verification_uri\": \"https://v/x\",)"
                         R"( \"verification_uri_complete\": \"https://v/x?c=WXYZ\",)"
                         R"( \"expires_in\": 600, \"interval\": 3}"}]})");
    auto client = ClientFor(registration);
    DeviceAuthorizationData data;
    // The arguments contain characters with a meaning in form data (plus, space, ampersand, equals
    // sign) and one outside ASCII, so missing encoding would show up in the body compared below.
    const HttpReply reply =
        client->GetDeviceAuthorizationData("client+1", "scope a&b", u"host=\u00e4", data);
    EXPECT_EQ(reply.code, 200);
    EXPECT_EQ(data.device_code, "dc+1");
    EXPECT_EQ(data.user_code, "WXYZ");
    EXPECT_EQ(data.verification_uri, "https://v/x");
    EXPECT_EQ(data.verification_uri_complete, "https://v/x?c=WXYZ");
    EXPECT_EQ(data.expires_in, 600u);
    EXPECT_EQ(data.interval, 3u);

    const std::vector<RecordedRequest> configuration = registration.Requests();
    ASSERT_EQ(configuration.size(), 1u);
    EXPECT_EQ(configuration[0].method, "GET");
    EXPECT_EQ(configuration[0].target, "/bc/.well-known/openid-configuration");
    EXPECT_FALSE(configuration[0].HasHeader("Authorization"));
    const std::vector<RecordedRequest> device = endpoints.Requests();
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device[0].method, "POST");
    EXPECT_EQ(device[0].target, "/device");
    EXPECT_EQ(device[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    // Each value form-encoded, the display name in UTF-8.
    EXPECT_EQ(device[0].body,
              "client_id=client%2B1&scope=scope%20a%26b&display_name=host%3D%C3%A4");

    // The endpoints are known now: a second call asks the device endpoint only.
    client->GetDeviceAuthorizationData("c", "s", u"h", data);
    EXPECT_EQ(registration.Requests().size(), 1u);
    EXPECT_EQ(endpoints.Requests().size(), 2u);
}

TEST_F(ServerApiClientTest, ConfigurationFailuresAreReturnedOrThrown) {
    LoopbackHttpServer registration{LoopbackHttpServer::Tls::kServer};
    auto client = ClientFor(registration);
    DeviceAuthorizationData data;
    // A marker: the failed exchange must leave the caller's data as it was.
    data.user_code = "kept";
    registration.SetReplies(R"({"GET /bc/.well-known/openid-configuration": [
        {"status": 404, "body": "<html>missing</html>"}]})");
    const HttpReply missing = client->GetDeviceAuthorizationData("c", "s", u"h", data);
    EXPECT_EQ(missing.code, 404);
    EXPECT_EQ(missing.body, "<html>missing</html>");
    EXPECT_EQ(data.user_code, "kept");
    // One request in all, so the 404 ended the exchange before any device request was tried. Its
    // code and body came back as the reply, not as an error.
    EXPECT_EQ(registration.Requests().size(), 1u);

    // Unlike the 404, a 200 whose body can't be parsed throws. The same client is used throughout
    // this test, so the request count keeps growing.
    registration.SetReplies(R"({"GET /bc/.well-known/openid-configuration": [
        {"status": 200, "body": "<html>not json</html>"}]})");
    try {
        client->GetAuthorizationServerMetadata();
        ADD_FAILURE() << "no error";
    } catch (const Common::Error& error) {
        EXPECT_EQ(error.GetCode(), 0xAC0004u);
        EXPECT_STREQ(error.GetHead()->function, "GetAuthorizationServerMetadata");
    }

    // Without the endpoint members the next exchange reads the document again and tries the
    // empty endpoint: a transfer error.
    registration.SetReplies(R"({"GET /bc/.well-known/openid-configuration": [
        {"status": 200, "body": "{\"issuer\": \"x\"}"}]})");
    // Valid JSON is enough for this call to succeed; the absent endpoints only matter in the next
    // exchange.
    EXPECT_EQ(client->GetAuthorizationServerMetadata().code, 200);
    try {
        client->GetDeviceAuthorizationData("c", "s", u"h", data);
        ADD_FAILURE() << "no error";
    } catch (const Common::Error& error) {
        EXPECT_EQ(error.GetCode(), 0x2470001u);
    }
    // One request for the 404, one for the HTML page, one for the document without endpoints, and
    // one more because the device call read that document again.
    EXPECT_EQ(registration.Requests().size(), 4u);
}

TEST_F(ServerApiClientTest, DeviceReplyOfWrongShapeIsAClearError) {
    LoopbackHttpServer registration{LoopbackHttpServer::Tls::kServer};
    registration.SetReplies(ConfigurationReplies(registration));
    auto client = ClientFor(registration);
    DeviceAuthorizationData data;
    // The bodies are, in turn, not JSON, an interval given as a string, and a device code given as
    // a number. The backslashes are there because each body is placed inside a JSON string.
    for (const char* body : {R"(not json)", R"({\"device_code\": \"d\", \"interval\": \"5\"})",
                             R"({\"device_code\": 17})"}) {
        SCOPED_TRACE(body);
        // Drops the script's closing brace, adds the device route and closes it again.
        registration.SetReplies(ConfigurationReplies(registration)
                                    .substr(0, ConfigurationReplies(registration).size() - 1) +
                                R"(, "POST /device": [{"status": 200, "body": ")" + body +
                                R"("}]})");
        try {
            client->GetDeviceAuthorizationData("c", "s", u"h", data);
            ADD_FAILURE() << "no error";
        } catch (const Common::Error& error) {
            EXPECT_EQ(error.GetCode(), 0xAC0004u);
            EXPECT_STREQ(error.GetHead()->function, "GetDeviceAuthorizationData");
        }
    }
    // The second body has a valid device_code and fails only on its interval. The field is still
    // empty, so nothing is stored from a reply that fails part way.
    EXPECT_TRUE(data.device_code.empty());
}

// One scripted run of the poll loop. The interval and the minimum gap count in poll seconds, code
// is the HTTP status of the last reply, and polls leaves out the configuration request.
struct PollCase {
    const char* name;
    const char* replies;  // the token endpoint's replies, in order
    uint32_t interval;
    int32_t status;
    int32_t code;
    const char* token;
    size_t polls;
    uint32_t min_gap_seconds;  // between the first two polls
};

// The gaps follow from the interval: slow_down adds five to 1, giving 6, and an interval of 0 is
// taken as 5. invalid_request depends on what came before: as the first answer it means failure,
// but after a pending answer it means that the code has expired.
const PollCase kPollCases[] = {
    {"pending then token",
     R"([{"status": 400, "body": "{\"error\": \"authorization_pending\"}"},
         {"status": 200, "body": "{\"access_token\": \"tok-1\"}"}])",
     2, kPollTokenAcquired, 200, "tok-1", 2, 2},
    {"slow down adds five seconds",
     R"([{"status": 400, "body": "{\"error\": \"slow_down\"}"},
         {"status": 200, "body": "{\"access_token\": \"tok-2\"}"}])",
     1, kPollTokenAcquired, 200, "tok-2", 2, 6},
    {"no interval is five seconds",
     R"([{"status": 400, "body": "{\"error\": \"authorization_pending\"}"},
         {"status": 200, "body": "{\"access_token\": \"tok-3\"}"}])",
     0, kPollTokenAcquired, 200, "tok-3", 2, 5},
    {"first invalid request fails",
     R"([{"status": 400, "body": "{\"error\": \"invalid_request\"}"}])", 1, kPollFailed, 400, "", 1,
     0},
    {"invalid request after pending expires",
     R"([{"status": 400, "body": "{\"error\": \"authorization_pending\"}"},
         {"status": 400, "body": "{\"error\": \"invalid_request\"}"}])",
     1, kPollExpired, 400, "", 2, 1},
    {"expired token", R"([{"status": 400, "body": "{\"error\": \"expired_token\"}"}])", 1,
     kPollExpired, 400, "", 1, 0},
    {"access denied", R"([{"status": 400, "body": "{\"error\": \"access_denied\"}"}])", 1,
     kPollFailed, 400, "", 1, 0},
    {"400 not json", R"([{"status": 400, "body": "bad request"}])", 1, kPollFailed, 400, "", 1, 0},
    {"500 not json", R"([{"status": 500, "body": "oops"}])", 1, kPollFailed, 500, "", 1, 0},
};

TEST_F(ServerApiClientTest, PollFollowsTheTokenEndpointsAnswers) {
    for (const PollCase& c : kPollCases) {
        SCOPED_TRACE(c.name);
        // A new server and client per case, so recorded request 0 is always the configuration and
        // request 1 the first poll.
        LoopbackHttpServer registration{LoopbackHttpServer::Tls::kServer};
        const std::string configuration = ConfigurationReplies(registration);
        registration.SetReplies(configuration.substr(0, configuration.size() - 1) +
                                R"(, "POST /token": )" + c.replies + "}");
        auto client = ClientFor(registration);
        Common::Event cancel(true, false);
        // Starts at a value that no case expects, so the call has to write the status itself.
        int32_t status = -1;
        std::string token;
        const HttpReply reply = client->PollDeviceAuthorizationResult(
            "cli&1", "a+b&c=d", c.interval, cancel, status, token);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(reply.code, c.code);
        EXPECT_EQ(token, c.token);
        std::vector<RecordedRequest> requests = registration.Requests();
        // Fatal, because the lines below index into the vector. The 1 is the configuration
        // request.
        ASSERT_EQ(requests.size(), 1 + c.polls);
        EXPECT_EQ(requests[1].target, "/token");
        EXPECT_EQ(requests[1].Header("Content-Type"), "application/x-www-form-urlencoded");
        // The grant type goes out with its colons unencoded, while the values from the caller are
        // encoded: "a+b&c=d" becomes a%2Bb%26c%3Dd.
        EXPECT_EQ(
            requests[1].body,
            "grant_type=urn:ietf:params:oauth:grant-type:device_code&device_code=a%2Bb%26c%3Dd"
            "&client_id=cli%261");
        if (c.polls > 1) {
            // For a gap of 2 the lower bound is 2 * 40 / 1000 = 0.08 s and the upper one 4 * 0.04
            // + 0.5 = 0.66 s. The half second absorbs scheduling and connection time, yet a wait
            // of two real seconds would still fail.
            EXPECT_GE(requests[2].time - requests[1].time,
                      c.min_gap_seconds * kPollSecondMs / 1000.0);
            EXPECT_LT(requests[2].time - requests[1].time,
                      (c.min_gap_seconds + 2) * kPollSecondMs / 1000.0 + 0.5);
        }
    }
}

// These replies have status 200 but hold no usable token: text that isn't JSON, a numeric token,
// and an array at the top level. Each must throw, not be polled again.
TEST_F(ServerApiClientTest, PollRefusesTokenRepliesThatAreNotAsExpected) {
    for (const char* body : {"no json", R"({\"access_token\": 5})", R"([\"tok\"])"}) {
        SCOPED_TRACE(body);
        LoopbackHttpServer registration{LoopbackHttpServer::Tls::kServer};
        const std::string configuration = ConfigurationReplies(registration);
        registration.SetReplies(configuration.substr(0, configuration.size() - 1) +
                                R"(, "POST /token": [{"status": 200, "body": ")" + body +
                                R"("}]})");
        auto client = ClientFor(registration);
        Common::Event cancel(true, false);
        int32_t status = -1;
        std::string token;
        try {
            client->PollDeviceAuthorizationResult("c", "d", 1, cancel, status, token);
            ADD_FAILURE() << "no error";
        } catch (const Common::Error& error) {
            EXPECT_EQ(error.GetCode(), 0xAC0004u);
            EXPECT_STREQ(error.GetHead()->function, "PollDeviceAuthorizationResult");
        }
        // The status is an output argument, so it must be set before the exception leaves the
        // call; the caller gets no return value to look at.
        EXPECT_EQ(status, kPollFailed);
        EXPECT_TRUE(token.empty());
    }
}

TEST_F(ServerApiClientTest, CancelEndsTheWaitAtOnce) {
    LoopbackHttpServer registration{LoopbackHttpServer::Tls::kServer};
    const std::string configuration = ConfigurationReplies(registration);
    registration.SetReplies(configuration.substr(0, configuration.size() - 1) +
                            R"(, "POST /token": [{"status": 400, "body":
                                "{\"error\": \"authorization_pending\"}"}]})");
    auto client = ClientFor(registration);
    Common::Event cancel(true, false);
    int32_t status = -1;
    std::string token;
    // The delay gives the first poll time to be answered, so that the cancel arrives while the
    // client waits for the next one.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.Set();
    });
    const auto start = std::chrono::steady_clock::now();
    // 100 poll seconds are four seconds here: the cancel must not wait for them.
    const HttpReply reply =
        client->PollDeviceAuthorizationResult("c", "d", 100, cancel, status, token);
    // The thread uses cancel by reference and must end before that local goes away.
    canceller.join();
    // The bound lies between the cancel at 300 ms and the 4000 ms of the full wait, so a client
    // that sleeps through its interval fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_EQ(status, kPollCancelled);
    // A cancelled poll still returns the last reply it received, here the pending answer.
    EXPECT_EQ(reply.code, 400);
    EXPECT_NE(reply.body.find("authorization_pending"), std::string::npos);
    // The configuration and a single poll: no further request follows the cancel.
    EXPECT_EQ(registration.Requests().size(), 2u);
}

// The configuration request succeeds and names a port where nothing listens, so the failure
// happens in the poll itself and not while the endpoints are being looked up.
TEST_F(ServerApiClientTest, TransferFailureEndsThePollWithStatusFailed) {
    LoopbackHttpServer registration{LoopbackHttpServer::Tls::kServer};
    const std::string closed =
        "https://127.0.0.1:" + std::to_string(test_support::UnusedLoopbackPort());
    registration.SetReplies(R"({"GET /bc/.well-known/openid-configuration": [{"status": 200,
        "body": "{\"device_authorization_endpoint\": \")" +
                            closed + R"(\", \"token_endpoint\": \")" + closed + R"(\"}"}]})");
    auto client = ClientFor(registration);
    Common::Event cancel(true, false);
    int32_t status = -1;
    std::string token;
    EXPECT_THROW(client->PollDeviceAuthorizationResult("c", "d", 1, cancel, status, token),
                 Common::Error);
    EXPECT_EQ(status, kPollFailed);
}

// Endpoints from the server's replies are used over https alone: a local file, a plain http
// endpoint or a redirect to one is a transfer error, and nothing reaches such an endpoint.
TEST_F(ServerApiClientTest, EndpointsOfOtherSchemesAreTransferErrors) {
    test_support::TempDir dir;
    // The file really exists and has known content, so the check on the error text below can tell
    // whether any of it was read into the message.
    const std::string secret = "file://" + dir.WriteFile("secret", "local secret");
    LoopbackHttpServer plain;
    const std::string clear = plain.Url() + "/token";
    LoopbackHttpServer registration{LoopbackHttpServer::Tls::kServer};
    // This address is https and passes a check of the endpoint alone; only the redirect that it
    // answers with leads to plain http.
    const std::string redirect = registration.Url() + "/moved";
    struct Case {
        const char* name;
        std::string device;
        std::string token;
    };
    const Case kCases[] = {
        {"local file", secret, secret},
        {"plain http", clear, clear},
        {"redirect to plain http", redirect, redirect},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Status 307 asks the client to repeat the same method and body at the new address, so a
        // followed redirect would send the form data unencrypted.
        registration.SetReplies(R"({"GET /bc/.well-known/openid-configuration": [{"status": 200,
            "body": "{\"device_authorization_endpoint\": \")" +
                                c.device + R"(\", \"token_endpoint\": \")" + c.token +
                                R"(\"}"}], "POST /moved": [{"status": 307, "headers":
            {"Location": ")" + clear +
                                R"("}}]})");
        auto client = ClientFor(registration);
        DeviceAuthorizationData data;
        Common::Event cancel(true, false);
        int32_t status = -1;
        std::string token;
        // Exchange 0 is the device request and exchange 1 the poll, so both users of the endpoints
        // are tested with the same client.
        for (int exchange = 0; exchange < 2; ++exchange) {
            try {
                if (exchange == 0) {
                    client->GetDeviceAuthorizationData("c", "s", u"h", data);
                } else {
                    client->PollDeviceAuthorizationResult("c", "d", 1, cancel, status, token);
                }
                ADD_FAILURE() << "no error in exchange " << exchange;
            } catch (const Common::Error& error) {
                EXPECT_EQ(error.GetCode(), 0x2470001u);
                // The outer error reports the failed transfer, and the next one in the chain holds
                // the curl result added to 0x2260000. Checking it proves that the scheme was
                // refused, not that a connection happened to fail.
                EXPECT_EQ(error.GetHead()->next->code, 0x2260000u + CURLE_UNSUPPORTED_PROTOCOL);
                EXPECT_EQ(error.GetText().find(u"local secret"), std::u16string::npos);
            }
        }
        EXPECT_EQ(status, kPollFailed);
        EXPECT_TRUE(data.device_code.empty());
    }
    // The plain server was running the whole time, so an empty record means that the client never
    // sent it a request, not even after the redirect.
    EXPECT_TRUE(plain.Requests().empty());
    // The registration address itself is no exception.
    ServerApiClient clear_client(RegistrationEndpoint{plain.Url() + "/bc", 0}, nullptr);
    EXPECT_THROW(clear_client.GetAuthorizationServerMetadata(), Common::Error);
    EXPECT_TRUE(plain.Requests().empty());
}

// The client checks the server's certificate and name whatever the registry's TLS values say.
TEST_F(ServerApiClientTest, TheRegistryCannotTurnTheChecksOff) {
    // Both values are written as 0 before the first client is made, so each client in this test is
    // created with them in place.
    const char16_t kOptionsKey[] = u"SOFTWARE\\Veltran\\Keepwell\\Settings\\CurlOptions";
    for (const char16_t* name : {u"VerifyPeer", u"VerifyHost"}) {
        ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, kOptionsKey, name,
                                              Common::RegistryValue(uint32_t{0}))
                         .Failed());
    }
    const std::string replies = R"({"GET /bc/.well-known/openid-configuration": [{"status": 200,
        "body": "{}"}]})";
    LoopbackHttpServer trusted{LoopbackHttpServer::Tls::kServer};
    LoopbackHttpServer wrong_name{LoopbackHttpServer::Tls::kOtherName};
    trusted.SetReplies(replies);
    wrong_name.SetReplies(replies);
    // The control case: with the right authority and host name the exchange works, so the failures
    // below come from the certificate checks and not from the setup.
    EXPECT_EQ(ClientFor(trusted)->GetAuthorizationServerMetadata().code, 200);
    struct Case {
        const char* name;
        const LoopbackHttpServer& server;
        std::string trust_store;
    };
    // Each row breaks one thing only: the first keeps the good server but trusts another
    // authority, the second keeps the right authority but connects to a server whose certificate
    // carries another name.
    const Case kCases[] = {
        {"unknown issuer", trusted, test_support::GetTestCertificates().unknown_ca},
        {"other host name", wrong_name, test_support::GetTestCertificates().ca},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Set before the client is created. TearDown resets it after the last row.
        detail::SetTrustStoreForTest(c.trust_store);
        try {
            ClientFor(c.server)->GetAuthorizationServerMetadata();
            ADD_FAILURE() << "no error";
        } catch (const Common::Error& error) {
            EXPECT_EQ(error.GetCode(), 0x2470001u);
            // curl reports an untrusted issuer and a name mismatch with the same result code, so
            // one expectation serves both rows.
            EXPECT_EQ(error.GetHead()->next->code, 0x2260000u + CURLE_PEER_FAILED_VERIFICATION);
        }
    }
    // The single request is the one from the control case. The refused connections ended in the
    // TLS handshake, before an HTTP request could be sent.
    EXPECT_EQ(trusted.Requests().size(), 1u);
    EXPECT_TRUE(wrong_name.Requests().empty());
}

}  // namespace
