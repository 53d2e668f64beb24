/*
 * Gathers the DNS servers and the domain of this machine and resolves names to address text.
 * ReadResolvConf does the reading for both ReadNameServers and ReadDnsDomains.
 * GetDnsServerAddresses prefers the addresses that the domain name itself resolves to and turns to
 * the nameserver lines only when there are none.
 */
#include "core/linex/smb_supp/smb_supp.h"

#include <unistd.h>

#include <cstdio>

#include "core/common/safe_assert.h"
#include "core/linex/smb_supp/impl/smb_browser_impl.h"
#include "core/linex/smb_supp/impl/smb_supp_detail.h"
#include "core/linex/smb_supp/socket_address.h"

namespace {

constexpr char kSource[] = "core/linex/smb_supp/impl/smb_supp";
constexpr char kResolvConf[] = "/etc/resolv.conf";

const char* g_resolv_conf_for_testing = nullptr;

}  // namespace

void LinuxEx::detail::SetResolvConfPathForTesting(const char* path) {
    g_resolv_conf_for_testing = path;
}

void ReadResolvConf(std::vector<std::string>& name_servers, std::vector<std::string>& domains) {
    name_servers.clear();
    domains.clear();
    std::string domain;
    if (FILE* file =
            std::fopen(g_resolv_conf_for_testing ? g_resolv_conf_for_testing : kResolvConf, "re")) {
        char line[1024];
        // As large as the line, so that 1023 characters and the closing zero fit.
        char field[sizeof line];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            // Matches only at the start of a line, so commented lines fall through. Each
            // nameserver line adds an entry, while the last domain line wins.
            if (std::sscanf(line, "nameserver %1023s", field) == 1) {
                name_servers.push_back(field);
            } else if (std::sscanf(line, "domain %1023s", field) == 1) {
                domain = field;
            }
        }
        std::fclose(file);
    }
    // Falls back on the host name: "pc.corp.local" gives "corp.local", and a name without a dot
    // gives no domain.
    if (domain.empty()) {
        std::string host;
        GetLocalHostName(host);
        const size_t dot = host.find('.');
        if (dot != std::string::npos) domain = host.substr(dot + 1);
    }
    if (!domain.empty()) domains.push_back(domain);
    if (domains.size() > 1) Common::SafeAssert("dnsDomains.size() <= 1", kSource, 300);
}

void ReadNameServers(std::vector<std::string>& name_servers) {
    std::vector<std::string> domains;
    ReadResolvConf(name_servers, domains);
}

void ReadDnsDomains(std::vector<std::string>& domains) {
    std::vector<std::string> name_servers;
    ReadResolvConf(name_servers, domains);
}

void GetDomainAddresses(std::vector<std::string>& addresses) {
    addresses.clear();
    std::vector<std::string> domains;
    ReadDnsDomains(domains);
    for (const std::string& domain : domains) {
        std::string address;
        if (!domain.empty() && ResolveHostToAddressText(domain.c_str(), address))
            addresses.push_back(address);
    }
}

void GetDnsServerAddresses(std::vector<std::string>& addresses) {
    GetDomainAddresses(addresses);
    if (addresses.empty()) ReadNameServers(addresses);
}

// On failure the name is left as it was. The last byte is kept back so that a cut-off name still
// ends in zero.
void GetLocalHostName(std::string& name) {
    char buffer[256];
    if (gethostname(buffer, sizeof buffer - 1) != 0) return;
    buffer[sizeof buffer - 1] = '\0';
    name = buffer;
}

bool ResolveHostToAddressText(const char* host, std::string& address) {
    std::vector<SocketAddress> list;
    // The last argument must stay true: the fallback leads through SmbResolveHostName and
    // ResolveHost to GetDnsServerAddresses and back here, without end.
    if (!ResolveSocketAddresses(list, host, 0, 0, 0, 0, true)) return false;
    char text[128];
    if (!SocketAddressToText(list.front(), text, sizeof text, false)) return false;
    address = text;
    return true;
}

bool SmbResolveHostName(const char* host, std::string& address) {
    Common::Error error;
    return GetSambaBrowserImpl()->ResolveHostAddress(host, address, error);
}
