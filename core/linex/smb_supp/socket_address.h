// Socket addresses: resolving a host into a list of addresses, connecting a socket to one with
// a time-out, and the text form of an address.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/linex/smb_supp/stream_socket.h"

// Any socket address of at most the size of a Unix-domain address, with its length.
struct SocketAddress {
    union {
        sockaddr generic;
        sockaddr_in inet;
        sockaddr_in6 inet6;
        sockaddr_un unix_domain;
        unsigned char bytes[112];
    } address;
    socklen_t length;
};

// The longest Unix-domain path an address holds with its terminating zero.
constexpr size_t kMaxUnixPathLength = sizeof(sockaddr_un::sun_path) - 1;

// Empties `list` and fills it with the addresses of `host`, in the resolver's order; true when
// it is not empty. For AF_UNIX the host is a path: one entry of the whole address structure's
// length, or none for a path longer than kMaxUnixPathLength (a cut path would name another
// socket). A name the system resolver does not know is looked up through NetBIOS unless
// `no_netbios_fallback`. An empty or null host gives false without a lookup.
bool ResolveSocketAddresses(std::vector<SocketAddress>& list, const char* host, int family,
                            int type, int protocol, unsigned port, bool no_netbios_fallback);

// Opens a stream socket for the entry's family into `socket` and connects it, waiting at most
// `timeout_ms` (0: a plain blocking connect). On failure the socket holds no descriptor.
bool ConnectSocketAddress(Socket& socket, const SocketAddress& entry, int timeout_ms);

// The host part of an address as text (the path of a Unix-domain address); numeric unless
// `resolve_names`. False when it does not fit into `size` bytes or cannot be made.
bool SocketAddressToText(const SocketAddress& entry, char* buffer, size_t size, bool resolve_names);

// Sets or clears O_NONBLOCK of `fd`; true when its flags are as asked afterwards.
bool SetDescriptorNonBlocking(int fd, bool non_blocking);

// A socket that is close-on-exec from its creation; -1 when `socket` fails.
int OpenSocketCloseOnExec(int family, int type, int protocol);
