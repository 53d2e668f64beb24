#include "enterprise/common/http/curl_transport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "enterprise/common/http/http_request_mutex.h"
#include "enterprise/common/http/request_url.h"
#include "enterprise/common/http/response_sink.h"
#include "enterprise/common/http/transfer_error.h"
#include "tests/support/loopback_servers.h"
#include "tests/support/temp_dir.h"

namespace {

using Http::Curl::GlobalOptions;
using Http::Curl::Transport;
using test_support::LoopbackHttpServer;
using test_support::RecordedRequest;

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

Http::Request RequestFor(const std::string& path, const std::string& body = "") {
    Http::Request request;
    request.path = path;
    request.body = Bytes(body);
    return request;
}

std::shared_ptr<GlobalOptions> OptionsWithCa(const std::string& ca) {
    auto options = std::make_shared<GlobalOptions>();
    options->SetCACertificatesLocation(ca);
    return options;
}

TEST(CurlRequestUrl, JoinsPathAndEscapedSortedQuery) {
    struct Case {
        std::map<std::string, std::string> query;
        std::string expected;
    };
    const Case kCases[] = {
        {{}, "https://h/base/api/x"},
        {{{"q", "a b"}}, "https://h/base/api/x?q=a%20b"},
        {{{"b", "2"}, {"a", "1"}}, "https://h/base/api/x?a=1&b=2"},
        {{{"k y", "/~-._&=+"}}, "https://h/base/api/x?k%20y=%2F~-._%26%3D%2B"},
        {{{"B", "x"}, {"a", "y"}}, "https://h/base/api/x?B=x&a=y"},  // byte order
    };
    for (const Case& c : kCases) {
        Http::Request request = RequestFor("/api/x");
        request.query = c.query;
        EXPECT_EQ(Http::Curl::BuildRequestUrl("https://h/base", request), c.expected);
    }
}

TEST(CurlResponseHeaders, CollectsNamedLinesOnly) {
    Http::Response response;
    for (std::string line :
         {"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "Set-Cookie: a=1; Path=/\r\n",
          "Set-Cookie: b=2\r\n", "X-Twice:1\r\n", "X-Twice: 2\r\n", "x-when: 10:20\r\n", "\r\n"}) {
        EXPECT_EQ(Http::Curl::CollectResponseHeader(line.data(), 1, line.size(), &response),
                  line.size());
    }
    const std::map<std::string, std::string> expected = {{"Content-Type", " text/plain\r\n"},
                                                         {"Set-Cookie", " a=1; b=2\r\n"},
                                                         {"X-Twice", "1\r\n 2\r\n"},
                                                         {"x-when", " 10:20\r\n"}};
    EXPECT_EQ(response.headers, expected);
}

class CurlTransportTest : public ::testing::Test {
protected:
    test_support::NoProxyEnvironment no_proxy_;
};

TEST_F(CurlTransportTest, EachMethodSendsItsVerbAndBody) {
    LoopbackHttpServer server;
    server.SetReplies(R"({"HEAD /r": [{"status": 204}], "GET /r": [{"status": 200, "body": "got"}],
        "POST /r": [{"status": 201, "body": "posted"}], "PUT /r": [{"status": 200}],
        "DELETE /r": [{"status": 200}], "PATCH /r": [{"status": 200}]})");
    Transport transport({server.Url(), 0}, Http::Credentials{}, nullptr);

    EXPECT_EQ(transport.Head(RequestFor("/r", "ignored")).status, 204);
    const Http::Response got = transport.Get(RequestFor("/r", "ignored"));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(Text(got.body), "got");
    const Http::Response posted = transport.Post(RequestFor("/r", "a=1&b"));
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(Text(posted.body), "posted");
    transport.Post(RequestFor("/r"));
    transport.Put(RequestFor("/r", "put-body"));
    transport.Delete(RequestFor("/r"));
    transport.Delete(RequestFor("/r", "delete-body"));
    transport.Patch(RequestFor("/r", "patch-body"));

    struct Expected {
        const char* method;
        const char* body;
        bool length;
    };
    const Expected kExpected[] = {{"HEAD", "", false},
                                  {"GET", "", false},
                                  {"POST", "a=1&b", true},
                                  {"POST", "", true},
                                  {"PUT", "put-body", true},
                                  {"DELETE", "", false},
                                  {"DELETE", "delete-body", true},
                                  {"PATCH", "patch-body", true}};
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), std::size(kExpected));
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].method, kExpected[i].method);
        EXPECT_EQ(requests[i].target, "/r");
        EXPECT_EQ(requests[i].body, kExpected[i].body);
        EXPECT_EQ(requests[i].HasHeader("Content-Length"), kExpected[i].length);
    }
    EXPECT_EQ(requests[3].Header("Content-Length"), "0");
}

TEST_F(CurlTransportTest, MultipartPostCarriesTheOnePart) {
    LoopbackHttpServer server;
    Transport transport({server.Url(), 0}, Http::Credentials{}, nullptr);
    Http::FilePart part{"", "", "report.txt", "text/plain", Bytes("part-data")};
    transport.PostMultipart(RequestFor("/upload", "not sent"), part);
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_NE(requests[0].Header("Content-Type").find("multipart/form-data"), std::string::npos);
    const std::string& body = requests[0].body;
    EXPECT_NE(body.find("name=\"filepart\"; filename=\"report.txt\""), std::string::npos) << body;
    EXPECT_NE(body.find("Content-Type: text/plain\r\n\r\npart-data\r\n"), std::string::npos);
    EXPECT_EQ(body.find("not sent"), std::string::npos);
}

TEST_F(CurlTransportTest, AuthenticatesWithBasicCredentialsOrBearerToken) {
    LoopbackHttpServer server;
    Http::Request with_header = RequestFor("/a");
    with_header.headers = {{"X-B", "2"}, {"X-A", "1"}};

    Transport(RegistrationEndpoint{server.Url(), 0}, Http::Credentials{u"user", u"p\u00e4ss"},
              nullptr)
        .Get(with_header);
    Transport(RegistrationEndpoint{server.Url(), 0}, Http::Credentials{u"", u"secret"}, nullptr)
        .Get(with_header);
    Transport(RegistrationEndpoint{server.Url(), 0}, std::string("tok-1"), nullptr)
        .Get(RequestFor("/a"));

    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // "user:päss" in UTF-8, base64.
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic dXNlcjpww6Rzcw==");
    EXPECT_EQ(requests[0].Header("X-A"), "1");
    EXPECT_EQ(requests[0].Header("X-B"), "2");
    EXPECT_FALSE(requests[1].HasHeader("Authorization"));
    EXPECT_EQ(requests[1].Header("X-A"), "1");
    EXPECT_EQ(requests[2].Header("Authorization"), "bearer tok-1");
}

TEST_F(CurlTransportTest, ReturnsErrorStatusesWithBodyAndHeaders) {
    LoopbackHttpServer server;
    server.SetReplies(R"({"GET /fail": [{"status": 500, "body": "broken",
        "headers": {"X-Reason": "db", "Set-Cookie": ["s=1; HttpOnly", "t=2"]}}]})");
    Transport transport({server.Url(), 0}, Http::Credentials{}, nullptr);
    const Http::Response response = transport.Get(RequestFor("/fail"));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(Text(response.body), "broken");
    EXPECT_EQ(response.headers.at("X-Reason"), " db\r\n");
    EXPECT_EQ(response.headers.at("Set-Cookie"), " s=1; t=2\r\n");
    for (const auto& header : response.headers)
        EXPECT_EQ(header.first.find("HTTP/"), std::string::npos);
}

TEST_F(CurlTransportTest, EndpointPortOverridesTheUrlsPort) {
    LoopbackHttpServer server;
    const int closed = test_support::UnusedLoopbackPort();
    const std::string wrong_url = "http://127.0.0.1:" + std::to_string(closed);
    EXPECT_EQ(Transport({wrong_url, server.port()}, Http::Credentials{}, nullptr)
                  .Get(RequestFor("/p"))
                  .status,
              404);
    EXPECT_EQ(
        Transport({server.Url(), 0}, Http::Credentials{}, nullptr).Get(RequestFor("/p")).status,
        404);
    EXPECT_EQ(server.Requests().size(), 2u);
}

// The transfer error of a failed request, checked record by record.
void ExpectTransferError(const std::function<void()>& request, const char* method,
                         const std::string& uri, int32_t port, int curl_result) {
    try {
        request();
        ADD_FAILURE() << "no error";
    } catch (const Common::Error& error) {
        const Common::ErrorInfo* head = error.GetHead();
        EXPECT_EQ(error.GetCode(), 0x2470001u);
        EXPECT_EQ(error.GetText(), u"HTTP transfer error");
        EXPECT_STREQ(head->function, "PerformRequest");
        EXPECT_STREQ(head->ops->GetNarrowParameter(head, "requestType"), method);
        EXPECT_EQ(head->ops->GetNarrowParameter(head, "uri"), uri);
        EXPECT_EQ(head->ops->GetIntParameter(head, "port"), static_cast<uint64_t>(port));
        EXPECT_EQ(head->ops->GetIntParameter(head, "curlResult"),
                  static_cast<uint64_t>(curl_result));
        ASSERT_NE(head->next, nullptr);
        EXPECT_EQ(head->next->code, 0x2260000u + static_cast<uint32_t>(curl_result));
        EXPECT_EQ(head->next->next, nullptr);
    }
}

TEST_F(CurlTransportTest, RefusedConnectionIsATwoRecordError) {
    const int port = test_support::UnusedLoopbackPort();
    Transport transport({"http://127.0.0.1", port}, Http::Credentials{}, nullptr);
    Http::Request request = RequestFor("/x");
    request.query = {{"a", "b c"}};
    ExpectTransferError([&] { transport.Post(request); }, "POST", "http://127.0.0.1/x?a=b%20c",
                        port, CURLE_COULDNT_CONNECT);
    try {
        transport.Get(request);
    } catch (const Common::Error& error) {
        std::u16string cause;
        error.GetHead()->next->ops->GetText(error.GetHead()->next, cause);
        EXPECT_FALSE(cause.empty());
    }
}

TEST_F(CurlTransportTest, TlsChecksThePeerWithTheGivenCa) {
    const test_support::TestCertificates& certificates = test_support::GetTestCertificates();
    LoopbackHttpServer server(LoopbackHttpServer::Tls::kServer);
    LoopbackHttpServer other(LoopbackHttpServer::Tls::kOtherName);
    server.SetReplies(R"({"GET /s": [{"status": 200, "body": "secure"}]})");
    other.SetReplies(R"({"GET /s": [{"status": 200}]})");

    const Http::Response ok =
        Transport({server.Url(), 0}, Http::Credentials{}, OptionsWithCa(certificates.ca))
            .Get(RequestFor("/s"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(Text(ok.body), "secure");
    // By address: the certificate names 127.0.0.1 too.
    const std::string by_address = "https://127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(Transport({by_address, 0}, Http::Credentials{}, OptionsWithCa(certificates.ca))
                  .Get(RequestFor("/s"))
                  .status,
              200);

    Transport unknown({server.Url(), 0}, Http::Credentials{},
                      OptionsWithCa(certificates.unknown_ca));
    ExpectTransferError([&] { unknown.Get(RequestFor("/s")); }, "GET", server.Url() + "/s", 0,
                        CURLE_PEER_FAILED_VERIFICATION);
    const std::string other_url = "https://localhost:" + std::to_string(other.port());
    Transport wrong_name({other_url, 0}, Http::Credentials{}, OptionsWithCa(certificates.ca));
    ExpectTransferError([&] { wrong_name.Get(RequestFor("/s")); }, "GET", other_url + "/s", 0,
                        CURLE_PEER_FAILED_VERIFICATION);

    // The operator's settings that switch the checks off stay in force.
    auto no_host_check = OptionsWithCa(certificates.ca);
    no_host_check->SetVerifyHost(0);
    EXPECT_EQ(
        Transport({other_url, 0}, Http::Credentials{}, no_host_check).Get(RequestFor("/s")).status,
        200);
    EXPECT_EQ(other.Requests().size(), 1u);
}

TEST_F(CurlTransportTest, TimeOutIsATransferError) {
    LoopbackHttpServer server;
    server.SetReplies(R"({"GET /slow": [{"status": 200, "delay": 3}]})");
    auto options = std::make_shared<GlobalOptions>();
    options->SetTimeout(1);
    Transport transport({server.Url(), 0}, Http::Credentials{}, options);
    const auto start = std::chrono::steady_clock::now();
    ExpectTransferError([&] { transport.Get(RequestFor("/slow")); }, "GET", server.Url() + "/slow",
                        0, CURLE_OPERATION_TIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
}

TEST_F(CurlTransportTest, FollowsRedirects) {
    LoopbackHttpServer server;
    server.SetReplies(R"({"GET /old": [{"status": 302, "headers": {"Location": "/new"}}],
        "GET /new": [{"status": 200, "body": "moved"}]})");
    const Http::Response response =
        Transport({server.Url(), 0}, Http::Credentials{}, std::make_shared<GlobalOptions>())
            .Get(RequestFor("/old"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(Text(response.body), "moved");
}

// With https alone, every other scheme fails before anything is read or sent, also where a
// redirect leads to it; https and its redirects to https go through.
TEST_F(CurlTransportTest, HttpsOnlyRefusesOtherSchemesAndRedirects) {
    const test_support::TestCertificates& certificates = test_support::GetTestCertificates();
    test_support::TempDir dir;
    const std::string secret = dir.WriteFile("secret", "local secret");
    LoopbackHttpServer plain;
    LoopbackHttpServer server(LoopbackHttpServer::Tls::kServer);
    plain.SetReplies(R"({"GET /x": [{"status": 200, "body": "clear"}]})");
    server.SetReplies(R"({"GET /x": [{"status": 200, "body": "secure"}],
        "GET /to-http": [{"status": 302, "headers": {"Location": ")" +
                      plain.Url() + R"(/x"}}],
        "GET /to-file": [{"status": 302, "headers": {"Location": "file://)" +
                      secret + R"("}}],
        "GET /to-https": [{"status": 302, "headers": {"Location": "/x"}}]})");
    auto options = OptionsWithCa(certificates.ca);
    options->SetHttpsOnly(true);
    struct Case {
        std::string url;
        const char* path;
        int curl_result;  // CURLE_OK: the reply "secure"
    };
    const Case kCases[] = {
        {server.Url(), "/x", CURLE_OK},
        {server.Url(), "/to-https", CURLE_OK},
        {plain.Url(), "/x", CURLE_UNSUPPORTED_PROTOCOL},
        {"file://" + secret, "", CURLE_UNSUPPORTED_PROTOCOL},
        {"ftp://127.0.0.1:" + std::to_string(plain.port()), "/x", CURLE_UNSUPPORTED_PROTOCOL},
        {server.Url(), "/to-http", CURLE_UNSUPPORTED_PROTOCOL},
        {server.Url(), "/to-file", CURLE_UNSUPPORTED_PROTOCOL},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.url + c.path);
        Transport transport({c.url, 0}, Http::Credentials{}, options);
        if (c.curl_result == CURLE_OK) {
            EXPECT_EQ(Text(transport.Get(RequestFor(c.path)).body), "secure");
        } else {
            ExpectTransferError([&] { transport.Get(RequestFor(c.path)); }, "GET", c.url + c.path,
                                0, c.curl_result);
        }
    }
    EXPECT_TRUE(plain.Requests().empty());
    // Without the restriction the same options follow any scheme.
    options->SetHttpsOnly(false);
    EXPECT_EQ(Text(Transport({server.Url(), 0}, Http::Credentials{}, options)
                       .Get(RequestFor("/to-http"))
                       .body),
              "clear");
}

TEST_F(CurlTransportTest, GoesThroughTheProxyWithItsCredentials) {
    const test_support::TestCertificates& certificates = test_support::GetTestCertificates();
    test_support::TinyProxy proxy("agent.user", "pa-ss_1");
    LoopbackHttpServer server(LoopbackHttpServer::Tls::kServer);
    LoopbackHttpServer plain;
    server.SetReplies(R"({"GET /via": [{"status": 200, "body": "tunnelled"}]})");
    plain.SetReplies(R"({"GET /via": [{"status": 200, "body": "forwarded"}]})");

    auto options = OptionsWithCa(certificates.ca);
    options->SetProxy("127.0.0.1", 65536 + static_cast<uint32_t>(proxy.port()), "agent.user",
                      "pa-ss_1");
    EXPECT_EQ(options->GetProxy(), "127.0.0.1:" + std::to_string(proxy.port()));
    const Http::Response tunnelled =
        Transport({server.Url(), 0}, Http::Credentials{}, options).Get(RequestFor("/via"));
    EXPECT_EQ(tunnelled.status, 200);
    EXPECT_EQ(Text(tunnelled.body), "tunnelled");
    const Http::Response forwarded =
        Transport({plain.Url(), 0}, Http::Credentials{}, options).Get(RequestFor("/via"));
    EXPECT_EQ(forwarded.status, 200);
    EXPECT_EQ(Text(forwarded.body), "forwarded");

    auto refused = OptionsWithCa(certificates.ca);
    refused->SetProxy("127.0.0.1", static_cast<uint32_t>(proxy.port()), "agent.user", "wrong");
    const int64_t status =
        Transport({plain.Url(), 0}, Http::Credentials{}, refused).Get(RequestFor("/via")).status;
    EXPECT_TRUE(status == 401 || status == 407) << status;
    Transport tunnel_refused({server.Url(), 0}, Http::Credentials{}, refused);
    try {
        tunnel_refused.Get(RequestFor("/via"));
        ADD_FAILURE() << "no error";
    } catch (const Common::Error& error) {
        EXPECT_EQ(error.GetCode(), 0x2470001u);
    }
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(plain.Requests().size(), 1u);
}

// tinyproxy admits only plain names, so the recording server stands in as the proxy here: a
// backslash, "@", ":" and "%" in the credentials arrive whole.
TEST_F(CurlTransportTest, ProxyCredentialsReachTheProxyAsGiven) {
    LoopbackHttpServer proxy;
    proxy.SetReplies(R"({"GET http://127.0.0.1:9/x": [{"status": 200}]})");
    auto options = std::make_shared<GlobalOptions>();
    options->SetProxy("127.0.0.1", static_cast<uint32_t>(proxy.port()), "DOM\\user", "p@ss:%41");
    EXPECT_EQ(Transport({"http://127.0.0.1:9", 0}, Http::Credentials{}, options)
                  .Get(RequestFor("/x"))
                  .status,
              200);
    const std::vector<RecordedRequest> requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "http://127.0.0.1:9/x");
    // "DOM\\user:p@ss:%41" in base64.
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), "Basic RE9NXHVzZXI6cEBzczolNDE=");
}

TEST_F(CurlTransportTest, RequestsRunOneAtATimeUnderTheMutex) {
    LoopbackHttpServer server;
    server.SetReplies(R"({"GET /t": [{"status": 200, "delay": 0.3}]})");
    Transport first({server.Url(), 0}, Http::Credentials{}, nullptr);
    Transport second({server.Url(), 0}, Http::Credentials{}, nullptr);
    // A request waits while another thread holds the mutex.
    HttpRequestMutex.Lock();
    std::thread blocked([&] { first.Get(RequestFor("/t")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(server.Requests().empty());
    HttpRequestMutex.Unlock();
    blocked.join();
    EXPECT_EQ(server.Requests().size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    std::thread a([&] { first.Get(RequestFor("/t")); });
    std::thread b([&] { second.Get(RequestFor("/t")); });
    a.join();
    b.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_EQ(server.Requests().size(), 3u);
}

}  // namespace
