/*
 * Turns names into socket addresses, connects to them and turns them back into text.
 * ResolveSocketAddresses asks getaddrinfo first and, unless told not to, the SMB browser second. A
 * caller then hands the entries one by one to ConnectSocketAddress, which leaves an open
 * descriptor in the Socket on success and -1 on failure.
 */
#include "core/linex/smb_supp/socket_address.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/linex/smb_supp/smb_supp.h"

namespace {

// Longer getaddrinfo entries are skipped, as each is copied into a SocketAddress by its own
// length.
constexpr socklen_t kMaxAddressLength = sizeof(sockaddr_un);

bool AddUnixPath(std::vector<SocketAddress>& list, const char* path) {
    const size_t length = std::strlen(path);
    if (length > kMaxUnixPathLength) return false;
    SocketAddress entry = {};
    entry.address.unix_domain.sun_family = AF_UNIX;
    std::memcpy(entry.address.unix_domain.sun_path, path, length);
    entry.length = kMaxAddressLength;
    list.push_back(entry);
    return true;
}

bool AddNetBiosAddress(std::vector<SocketAddress>& list, const char* host, unsigned port) {
    std::string text;
    if (!SmbResolveHostName(host, text)) return false;
    const in_addr_t address = inet_addr(text.c_str());
    // Also catches an empty text, which SmbResolveHostName may give along with true.
    if (address == INADDR_NONE) return false;
    SocketAddress entry = {};
    entry.address.inet.sin_family = AF_INET;
    entry.address.inet.sin_port = htons(static_cast<uint16_t>(port));
    entry.address.inet.sin_addr.s_addr = address;
    entry.length = sizeof(sockaddr_in);
    list.push_back(entry);
    return true;
}

void CloseSocket(Socket& socket) {
    close(socket.GetDescriptor());
    // Keeps a later Socket::Close from closing a descriptor number that has been reused.
    socket.SetDescriptor(-1);
}

// Waits for a non-blocking connect; connected only when the socket reports no pending error
// (a refused connection is writable too). A signal does not cut the wait short.
bool AwaitConnected(int fd, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    // Lets an interrupted wait go on with what is left: 500 ms cut off after 200 continue with
    // 300.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd entry = {fd, POLLOUT, 0};
    int wait_ms = timeout_ms;
    int ready;
    while ((ready = poll(&entry, 1, wait_ms)) == -1 && errno == EINTR) {
        // A negative timeout waits without limit, so there is no remainder to work out.
        if (timeout_ms < 0) continue;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Clamped at zero, since poll takes a negative value as no limit.
        wait_ms = static_cast<int>(std::max<int64_t>(left.count(), 0));
    }
    if (ready <= 0 || (entry.revents & POLLOUT) == 0) return false;
    int pending = 0;
    socklen_t size = sizeof pending;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending == 0;
}

}  // namespace

bool ResolveSocketAddresses(std::vector<SocketAddress>& list, const char* host, int family,
                            int type, int protocol, unsigned port, bool no_netbios_fallback) {
    list.clear();
    if (host == nullptr || *host == '\0') return false;
    if (family == AF_UNIX) return AddUnixPath(list, host);

    addrinfo hints = {};
    hints.ai_family = family;
    hints.ai_socktype = type;
    hints.ai_protocol = protocol;
    // Null hints give glibc's defaults, AI_V4MAPPED and AI_ADDRCONFIG; an all-zero structure would
    // switch them off.
    const bool with_hints = family != 0 || type != 0 || protocol != 0;
    char service[16];
    std::snprintf(service, sizeof service, "%u", port);
    addrinfo* found = nullptr;
    if (getaddrinfo(host, port != 0 ? service : nullptr, with_hints ? &hints : nullptr, &found) ==
        0) {
        for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
            if (entry->ai_addrlen > kMaxAddressLength) continue;
            SocketAddress address = {};
            std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
            address.length = entry->ai_addrlen;
            list.push_back(address);
        }
        freeaddrinfo(found);
        // An answer without usable entries is a failure and does not go on to the fallback.
        return !list.empty();
    }
    if (no_netbios_fallback) return false;
    return AddNetBiosAddress(list, host, port);
}

// A zero timeout makes a plain blocking connect, a negative one polls without limit. With a
// non-zero timeout the socket is non-blocking only during the connect and is handed back in
// blocking mode.
bool ConnectSocketAddress(Socket& socket, const SocketAddress& entry, int timeout_ms) {
    const int fd = OpenSocketCloseOnExec(entry.address.generic.sa_family, SOCK_STREAM, 0);
    socket.SetDescriptor(fd);
    if (fd == -1) return false;
    if (timeout_ms == 0) {
        if (connect(fd, &entry.address.generic, entry.length) == 0) return true;
        CloseSocket(socket);
        return false;
    }
    if (!SetDescriptorNonBlocking(fd, true)) {
        CloseSocket(socket);
        return false;
    }
    const bool connected = connect(fd, &entry.address.generic, entry.length) == 0 ||
                           (errno == EINPROGRESS && AwaitConnected(fd, timeout_ms));
    if (!connected || !SetDescriptorNonBlocking(fd, false)) {
        CloseSocket(socket);
        return false;
    }
    return true;
}

bool SocketAddressToText(const SocketAddress& entry, char* buffer, size_t size,
                         bool resolve_names) {
    if (entry.address.generic.sa_family == AF_UNIX) {
        const char* name = entry.address.unix_domain.sun_path;
        const char* path = name[0] == '\0' ? name + 1 : name;  // an abstract name after its zero
        // sun_path need not end in zero, so the scan is bounded by what remains of the array: one
        // byte less for an abstract name.
        const size_t length = strnlen(
            path, sizeof entry.address.unix_domain.sun_path - static_cast<size_t>(path - name));
        if (size < length + 1) return false;
        std::memcpy(buffer, path, length);
        buffer[length] = '\0';
        return true;
    }
    return getnameinfo(&entry.address.generic, entry.length, buffer, static_cast<socklen_t>(size),
                       nullptr, 0, resolve_names ? 0 : NI_NUMERICHOST) == 0;
}

bool SetDescriptorNonBlocking(int fd, bool non_blocking) {
    // Read first so that the descriptor's other flags survive the write.
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1) return false;
    const int wanted = non_blocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted == flags) return true;
    return fcntl(fd, F_SETFL, wanted) == 0;
}

int OpenSocketCloseOnExec(int family, int type, int protocol) {
    // Set at creation, so no other thread can start a program that inherits the descriptor before
    // the flag is in place.
    return socket(family, type | SOCK_CLOEXEC, protocol);
}
