// Real TCP listeners on loopback addresses for tests of client sockets: one that accepts, a
// port where nothing listens, and one whose full backlog leaves new connections unanswered.
#pragma once

#include <string>
#include <vector>

namespace test_support {

class LoopbackListener {
public:
    // Listens on `address` (any 127.x.y.z) at a free port, or at `port` when it is not 0.
    explicit LoopbackListener(const std::string& address = "127.0.0.1", int port = 0,
                              int backlog = 16);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    const std::string& address() const { return address_; }
    // The next connection, waiting at most `timeout_ms`; -1 when none came. The caller closes it.
    int Accept(int timeout_ms = 5000) const;

private:
    std::string address_;
    int fd_ = -1;
    int port_ = 0;
};

// A port of 127.0.0.1 on which nothing listens: connections to it are refused.
int ClosedLoopbackPort();

// A listener that never answers: its backlog of 0 is kept full by connections that it never
// accepts, so the kernel drops every further connection request.
class UnansweredListener {
public:
    UnansweredListener();
    ~UnansweredListener();
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;

    int port() const { return listener_.port(); }

private:
    LoopbackListener listener_;
    std::vector<int> held_;  // the connections that fill the backlog
};

// The address text and port of the far end of a connected socket ("127.0.0.1", 4242).
std::string PeerAddress(int fd, int* port = nullptr);

}  // namespace test_support
