// Http::Curl::GlobalOptions: the TLS checks, CA bundle, time-out and proxy that every transport
// of one factory shares (by shared ownership, so a reload reaches transports made earlier).
#pragma once

#include <cstdint>
#include <string>

typedef void CURL;

namespace Http {
namespace Curl {

class GlobalOptions {
public:
    void SetCACertificatesLocation(const std::string& path) { ca_path_ = path; }
    void SetVerifyHost(int64_t value) { verify_host_ = value; }
    void SetVerifyPeer(int64_t value) { verify_peer_ = value; }
    void SetTimeout(int64_t seconds) { timeout_ = seconds; }
    // Requests and redirects only to "https://" URLs: any other scheme is a transfer error.
    void SetHttpsOnly(bool https_only) { https_only_ = https_only; }
    // proxy := "host:port" (port modulo 65536), or empty for an empty host.
    void SetProxy(const std::string& host, uint32_t port, const std::string& login,
                  const std::string& password);

    // Writes the record onto a libcurl easy handle. Returns 0 (CURLE_OK), or the libcurl code
    // with which the https restriction was refused: such a handle must not be used.
    int ApplyTo(CURL* handle) const;
    // Reads the CA location, the TLS checks and an enabled proxy from the registry.
    void LoadDefaults();

    const std::string& GetCaPath() const { return ca_path_; }
    int64_t GetVerifyHost() const { return verify_host_; }
    int64_t GetVerifyPeer() const { return verify_peer_; }
    int64_t GetTimeout() const { return timeout_; }
    bool GetHttpsOnly() const { return https_only_; }
    const std::string& GetProxy() const { return proxy_; }
    const std::string& GetProxyUser() const { return proxy_user_; }
    const std::string& GetProxyPassword() const { return proxy_password_; }

private:
    std::string ca_path_;
    int64_t verify_host_ = 2;
    int64_t verify_peer_ = 1;
    int64_t timeout_ = 0;  // seconds; 0 is no limit
    bool https_only_ = false;
    std::string proxy_;
    std::string proxy_user_;
    std::string proxy_password_;
};

}  // namespace Curl
}  // namespace Http
