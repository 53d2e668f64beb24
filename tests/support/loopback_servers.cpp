/*
 * Runs a scripted HTTP or HTTPS server and a proxy as child processes on loopback ports, and makes
 * the certificates for TLS tests. The HTTP server is steered and observed through files in a
 * temporary directory: SetReplies replaces its script and Requests parses its log. ChildServer
 * owns the process in both cases, starting it in the constructor and ending it in the destructor.
 * Certificates are made with the openssl command on first use and then shared by the whole test
 * process.
 */
#include "tests/support/loopback_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <json/json.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/process_runner.h"

namespace test_support {
namespace {

void RunOpenssl(const std::vector<std::string>& args) {
    RunOptions options;
    options.search_path = true;
    const RunResult result = RunProgram("openssl", args, options);
    if (result.exit_code != 0) throw std::runtime_error("openssl failed: " + result.err);
}

// An EC key and a certificate request for `name`, signed by the CA with the given names.
void MakeSignedCertificate(const TempDir& dir, const std::string& name, const std::string& alt,
                           const std::string& ca, const std::string& ca_key) {
    const std::string key = dir.Join(name + ".key");
    const std::string csr = dir.Join(name + ".csr");
    // The option -nodes leaves the key unencrypted, so a server can load it without a passphrase.
    RunOpenssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=" + name});
    const std::string ext = dir.WriteFile(name + ".ext", "subjectAltName=" + alt + "\n");
    RunOpenssl({"x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out",
                dir.Join(name + ".pem"), "-days", "2", "-extfile", ext});
}

void MakeCa(const TempDir& dir, const std::string& name) {
    // With -x509, req writes a self-signed certificate instead of a request, which is what a root
    // needs.
    RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", dir.Join(name + ".key"), "-out", dir.Join(name + ".pem"),
                "-days", "2", "-subj", "/CN=Veltran " + name});
}

// Gives the text before the first newline, end of file, read error or deadline without telling
// these apart, so callers judge by the content. Reading single bytes leaves whatever follows the
// line in the pipe.
std::string ReadLine(int fd, int timeout_ms) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p = {fd, POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop look at the deadline again, so it is overrun
        // by about one slice at most. An interrupted poll is simply repeated.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

const TestCertificates& GetTestCertificates() {
    // Made once and removed at exit, like the certificates in it.
    static const TempDir dir;
    // Runs on the first call, so a test process that uses no TLS never starts openssl. The result
    // holds only paths; the files live as long as dir does.
    static const TestCertificates certificates = [] {
        MakeCa(dir, "ca");
        // Signs none of the certificates made here, so a client that trusts only this CA has to
        // refuse both servers.
        MakeCa(dir, "unknown_ca");
        const std::string ca = dir.Join("ca.pem");
        MakeSignedCertificate(dir, "localhost", "DNS:localhost,IP:127.0.0.1", ca,
                              dir.Join("ca.key"));
        // The same CA signs this one, so its chain verifies and only the check of the host name
        // can fail.
        MakeSignedCertificate(dir, "other.invalid", "DNS:other.invalid", ca, dir.Join("ca.key"));
        return TestCertificates{ca,
                                dir.Join("unknown_ca.pem"),
                                dir.Join("localhost.pem"),
                                dir.Join("localhost.key"),
                                dir.Join("other.invalid.pem"),
                                dir.Join("other.invalid.key")};
    }();
    return certificates;
}

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        // HTTP header names ignore case. The first match wins, and since an absent header and an
        // empty one both give "", HasHeader is there to tell them apart.
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    }
    return "";
}

bool RecordedRequest::HasHeader(const std::string& name) const {
    for (const auto& header : headers) {
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

ChildServer::ChildServer(const std::string& program, const std::vector<std::string>& args,
                         bool read_first_line) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copy that dup2 puts on
    // descriptor 1 does not carry the flag, so standard output survives the exec.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        // A child that is not read must not die of a closed pipe when it prints.
        dup2(read_first_line ? out[1] : open("/dev/null", O_WRONLY), 1);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        // The null pointer marks the end of the arguments for execvp.
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        // Reached only when execvp fails. Leaving closes the child's pipe end, so a parent waiting
        // for the first line gets an empty one.
        _exit(127);
    }
    // Were the parent's copy of the write end left open, a child that died silently would cost
    // ReadLine its full 10 seconds.
    close(out[1]);
    if (read_first_line) first_line_ = ReadLine(out[0], 10000);
    close(out[0]);
}

ChildServer::~ChildServer() {
    // After a failed fork pid_ is -1, and kill would take that as every process it may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    // Waiting reaps the child, so no zombie is left once the object is gone.
    waitpid(pid_, &status, 0);
}

LoopbackHttpServer::LoopbackHttpServer(Tls tls, int port) : tls_(tls) {
    // The script is in place before the server starts, so the first request already has something
    // to be answered from.
    SetReplies("{}");
    std::vector<std::string> args = {
        std::string(VELTRAN_TEST_SOURCE_DIR) + "/support/loopback_http_server.py",
        dir_.Join("script.json"), dir_.Join("requests.log"), std::to_string(port)};
    if (tls != Tls::kNone) {
        const TestCertificates& certificates = GetTestCertificates();
        // Url() names localhost for this server as well, so the certificate for other.invalid does
        // not match the host the client asked for.
        const bool other = tls == Tls::kOtherName;
        args.push_back(other ? certificates.other_cert : certificates.server_cert);
        args.push_back(other ? certificates.other_key : certificates.server_key);
    }
    // An empty log lets Requests() be called before the first request has come.
    dir_.WriteFile("requests.log", "");
    child_ = std::make_unique<ChildServer>("python3", args, true);
    // The first line of output is taken as the port. atoi gives 0 for an empty or non-numeric
    // line, which covers a server that failed to start and one that stayed silent until the
    // deadline.
    port_ = std::atoi(child_->first_line().c_str());
    if (port_ == 0) throw std::runtime_error("the loopback HTTP server did not start");
}

std::string LoopbackHttpServer::Url() const {
    return (tls_ == Tls::kNone ? "http://127.0.0.1:" : "https://localhost:") +
           std::to_string(port_);
}

void LoopbackHttpServer::SetReplies(const std::string& json) const {
    // Written aside and renamed, so that the server never reads half a script.
    dir_.WriteFile("script.tmp", json);
    std::rename(dir_.Join("script.tmp").c_str(), dir_.Join("script.json").c_str());
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const {
    std::vector<RecordedRequest> requests;
    std::istringstream lines(ReadFileOrDie(dir_.Join("requests.log")));
    std::string line;
    // Each line of the log is a JSON object of its own, and the requests keep the order of the
    // lines.
    while (std::getline(lines, line)) {
        Json::Value value;
        std::istringstream in(line);
        in >> value;
        RecordedRequest request{value["method"].asString(),
                                value["target"].asString(),
                                {},
                                value["body"].asString(),
                                value["time"].asDouble()};
        // Headers come as pairs of name and value and go into a list, so their order and repeated
        // names are kept.
        for (const auto& header : value["headers"])
            request.headers.emplace_back(header[0].asString(), header[1].asString());
        requests.push_back(request);
    }
    return requests;
}

TinyProxy::TinyProxy(const std::string& user, const std::string& password) {
    // The proxy reads its port from the configuration file, so a number has to be chosen before
    // the file is written.
    port_ = UnusedLoopbackPort();
    const std::string config = dir_.WriteFile(
        "tinyproxy.conf", "Port " + std::to_string(port_) +
                              "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n"
                              "LogLevel Critical\nBasicAuth " +
                              user + " " + password + "\n");
    child_ = std::make_unique<ChildServer>("tinyproxy",
                                           std::vector<std::string>{"-d", "-c", config}, false);
    // The proxy's output is not read, so its readiness is found by connecting: up to 100 tries
    // with pauses of 50 ms, about 5 seconds in all.
    for (int i = 0; i < 100 && !Accepts(port_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!Accepts(port_)) throw std::runtime_error("tinyproxy did not start");
}

// Binding to port 0 makes the kernel pick a free port, and closing the socket leaves it for the
// caller to bind. Nothing reserves the number afterwards, so it should be used at once.
int UnusedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A proxy named in the environment of the test run could otherwise take requests meant for the
// loopback servers.
NoProxyEnvironment::NoProxyEnvironment() {
    http_.Unset();
    https_.Unset();
    all_.Unset();
    all_lower_.Unset();
    https_upper_.Unset();
}

}  // namespace test_support
