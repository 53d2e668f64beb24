/*
 * Opens TCP sockets on loopback addresses to give clients an accepted, a refused or an unanswered
 * connection. BoundSocket binds and learns the port; a listener then calls listen, while
 * ClosedLoopbackPort closes the socket at once. UnansweredListener fills the queue of its own
 * listener before its constructor returns. Failed set-up calls print a message and abort, whereas
 * Accept and PeerAddress report failure through their results.
 */
#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace test_support {

namespace {

[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

sockaddr_in LoopbackAddress(const std::string& address, int port) {
    sockaddr_in in = {};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &in.sin_addr) != 1) Fail(address.c_str());
    return in;
}

// A socket bound to the address; its port in *port.
int BoundSocket(const std::string& address, int wanted_port, int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail("socket");
    const int on = 1;
    // Lets a fixed port be bound again while connections of an earlier listener linger in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in in = LoopbackAddress(address, wanted_port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) Fail("bind");
    socklen_t size = sizeof in;
    // For a wanted port of 0 the kernel chooses one in bind, and only the socket can tell which.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&in), &size) != 0) Fail("getsockname");
    *port = ntohs(in.sin_port);
    return fd;
}

bool Writable(int fd, int timeout_ms) {
    pollfd entry = {fd, POLLOUT, 0};
    return poll(&entry, 1, timeout_ms) == 1;
}

}  // namespace

LoopbackListener::LoopbackListener(const std::string& address, int port, int backlog)
    : address_(address) {
    fd_ = BoundSocket(address, port, &port_);
    if (listen(fd_, backlog) != 0) Fail("listen");
}

LoopbackListener::~LoopbackListener() { close(fd_); }

int LoopbackListener::Accept(int timeout_ms) const {
    pollfd entry = {fd_, POLLIN, 0};
    // A timeout (0) and a failed poll (-1) both end here, so accept runs only when a connection is
    // waiting and does not block.
    if (poll(&entry, 1, timeout_ms) != 1) return -1;
    return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

int ClosedLoopbackPort() {
    int port = 0;
    close(BoundSocket("127.0.0.1", 0, &port));
    return port;
}

UnansweredListener::UnansweredListener() : listener_("127.0.0.1", 0, 0) {
    const sockaddr_in in = LoopbackAddress("127.0.0.1", listener_.port());
    // Connections complete until the accept queue is full; the first that stays pending shows
    // that the kernel now drops the requests.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Non-blocking, so that connect returns with EINPROGRESS instead of hanging on the request
        // that the kernel drops.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) Fail("socket");
        held_.push_back(fd);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0) continue;
        if (errno != EINPROGRESS) Fail("connect");
        // A finished handshake makes the socket writable, and it then takes up room in the queue
        // while the loop tries another. The socket still pending after 200 ms ends the loop and
        // stays in held_ too.
        if (!Writable(fd, 200)) return;
    }
    Fail("the listener's backlog never filled");
}

UnansweredListener::~UnansweredListener() {
    // This body runs before listener_ is destroyed, so the client ends close while the listener is
    // still open.
    for (const int fd : held_) close(fd);
}

std::string PeerAddress(int fd, int* port) {
    sockaddr_in in = {};
    socklen_t size = sizeof in;
    // On failure *port keeps its earlier value.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&in), &size) != 0) return "";
    if (port != nullptr) *port = ntohs(in.sin_port);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    return text;
}

}  // namespace test_support
