// Real servers for the HTTP client's tests, on 127.0.0.1 only, stopped with their objects:
// the scripted HTTP(S) server of loopback_http_server.py and a tinyproxy forward proxy with
// basic authentication. Certificates are made by `openssl` once per test process.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace test_support {

struct TestCertificates {
    std::string ca;           // the test CA (PEM)
    std::string unknown_ca;   // a CA that signed nothing served here
    std::string server_cert;  // for "localhost" and 127.0.0.1, signed by `ca`
    std::string server_key;
    std::string other_cert;  // for "other.invalid" only, signed by `ca`
    std::string other_key;
};
const TestCertificates& GetTestCertificates();

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double time = 0;  // seconds of the server's monotonic clock, when the request arrived
    // The value of the first header of that name (case-insensitive), or "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

// A started child process, killed and reaped on destruction; with `read_first_line`, the first
// line of its standard output is read (for at most 10 seconds) before the constructor returns.
class ChildServer {
public:
    ChildServer(const std::string& program, const std::vector<std::string>& args,
                bool read_first_line);
    ~ChildServer();
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;
    // The first line the child printed (empty when it printed none within 10 seconds).
    const std::string& first_line() const { return first_line_; }

private:
    int pid_ = -1;
    std::string first_line_;
};

class LoopbackHttpServer {
public:
    enum class Tls { kNone, kServer, kOtherName };
    // port 0: any free port.
    explicit LoopbackHttpServer(Tls tls = Tls::kNone, int port = 0);
    int port() const { return port_; }
    // "http://127.0.0.1:<port>", or "https://localhost:<port>" with TLS.
    std::string Url() const;
    // The script of replies (see loopback_http_server.py), read at every request.
    void SetReplies(const std::string& json) const;
    std::vector<RecordedRequest> Requests() const;

private:
    TempDir dir_;
    Tls tls_;
    std::unique_ptr<ChildServer> child_;
    int port_ = 0;
};

// tinyproxy on a free loopback port, admitting only `user` with `password`.
class TinyProxy {
public:
    TinyProxy(const std::string& user, const std::string& password);
    int port() const { return port_; }

private:
    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<ChildServer> child_;
};

// A loopback port on which nothing listens.
int UnusedLoopbackPort();

// Clears http_proxy, https_proxy and ALL_PROXY (which libcurl would honour) for a scope.
class NoProxyEnvironment {
public:
    NoProxyEnvironment();

private:
    ScopedEnv http_{"http_proxy"};
    ScopedEnv https_{"https_proxy"};
    ScopedEnv all_{"ALL_PROXY"};
    ScopedEnv all_lower_{"all_proxy"};
    ScopedEnv https_upper_{"HTTPS_PROXY"};
};

}  // namespace test_support
