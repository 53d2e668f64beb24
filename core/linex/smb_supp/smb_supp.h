// Name resolution helpers shared by the share browser and the socket resolver: the machine's
// DNS configuration, its host name and the numeric address of a name.
#pragma once

#include <string>
#include <vector>

// Fills `name_servers` and `domains` (at most one) from "/etc/resolv.conf": "nameserver" lines
// in file order, the last "domain" line, else the part of the host name after its first dot.
// Both are emptied first; an unreadable file gives no name servers.
void ReadResolvConf(std::vector<std::string>& name_servers, std::vector<std::string>& domains);
void ReadNameServers(std::vector<std::string>& name_servers);
void ReadDnsDomains(std::vector<std::string>& domains);

// The numeric addresses of the DNS domains that resolve.
void GetDomainAddresses(std::vector<std::string>& addresses);
// The domains' addresses, else the name servers: the servers the SMB helper's queries are
// repeated for.
void GetDnsServerAddresses(std::vector<std::string>& addresses);

// Replaces `name` with the machine's host name; leaves it as it was when that fails.
void GetLocalHostName(std::string& name);

// The numeric text of the first address of `host` through the system resolver alone (never
// through NetBIOS); `address` is left as it was on failure.
bool ResolveHostToAddressText(const char* host, std::string& address);

// The IPv4 address text of `host` through the share browser's NetBIOS resolution: the socket
// resolver's fallback.
bool SmbResolveHostName(const char* host, std::string& address);
