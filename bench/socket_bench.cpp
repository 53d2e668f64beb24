// TCPSocket beside the plain system calls on loopback TCP connections: round trips of 64 bytes
// and of 64 KiB through Send and Receive against send and recv (both connections to the same
// kind of echo server), and 1,000 connects and closes through TCPSocket against getaddrinfo,
// socket, connect and close by hand. Goals: ratios of at most 1.1 for the round trips and 1.2
// for the connects.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_rounds.h"
#include "core/linex/smb_supp/tcp_socket.h"

namespace {

constexpr int kConnects = 1000;
// Loopback traffic varies much with the machine's load: the two sides take turns step by step,
// each first in every other pair, so that both meet the same conditions; a round is the sum of
// each side's steps, and the ratio the median of the rounds'. `start_round` runs untimed before
// each round.
constexpr int kStepRounds = 15;

bench::Comparison CompareStepByStep(
    int steps, const std::function<void()>& ours, const std::function<void()>& peer,
    const std::function<void()>& start_round = [] {}) {
    std::vector<double> ours_ms, peer_ms;
    for (int round = 0; round < kStepRounds; ++round) {
        start_round();
        double ours_sum = 0, peer_sum = 0;
        for (int i = 0; i < steps; ++i) {
            if (i % 2 == 0) peer_sum += bench::TimeMs(peer);
            ours_sum += bench::TimeMs(ours);
            if (i % 2 == 1) peer_sum += bench::TimeMs(peer);
        }
        ours_ms.push_back(ours_sum);
        peer_ms.push_back(peer_sum);
    }
    return bench::Compare(ours_ms, peer_ms);
}

// A listener on 127.0.0.1 at a free port. Connections complete in its backlog whether or not
// they are accepted; closing it resets those never accepted, so no connection of a round
// lingers in TIME_WAIT.
class Listener {
public:
    explicit Listener(int backlog) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in in = {};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof in;
        bench::Require(fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&in), size) == 0 &&
                           listen(fd_, backlog) == 0 &&
                           getsockname(fd_, reinterpret_cast<sockaddr*>(&in), &size) == 0,
                       "listening on loopback");
        port_ = ntohs(in.sin_port);
    }
    ~Listener() { close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int fd() const { return fd_; }
    unsigned port() const { return static_cast<unsigned>(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Echoes everything one accepted connection sends until it closes.
std::thread EchoOne(const Listener& listener) {
    return std::thread([fd = listener.fd()] {
        const int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        const int on = 1;
        setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::vector<char> buffer(1 << 16);
        for (ssize_t n; (n = recv(peer, buffer.data(), buffer.size(), 0)) > 0;) {
            for (ssize_t sent = 0; sent < n;) {
                const ssize_t part = send(peer, buffer.data() + sent, n - sent, MSG_NOSIGNAL);
                if (part <= 0) break;
                sent += part;
            }
        }
        close(peer);
    });
}

int PlainConnect(unsigned port) {
    addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo("127.0.0.1", service.c_str(), &hints, &found) != 0) return -1;
    int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

void MeasureRoundTrips(size_t size, int trips, const char* operation) {
    Listener ours_listener(1), peer_listener(1);
    std::thread ours_echo = EchoOne(ours_listener), peer_echo = EchoOne(peer_listener);
    auto ours = std::make_unique<TCPSocket>("127.0.0.1", ours_listener.port(), 0);
    const int plain = PlainConnect(peer_listener.port());
    bench::Require(ours->GetDescriptor() != -1 && plain != -1, "connecting");
    const int on = 1;
    bench::Require(
        ours->SetNoDelay(true) && setsockopt(plain, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0,
        "TCP_NODELAY");

    const std::string message(size, 'm');
    std::string ours_reply(size, '\0'), plain_reply(size, '\0');
    bool ours_ok = true, plain_ok = true;
    const bench::Comparison result = CompareStepByStep(
        trips,
        [&] {
            ours_ok = ours_ok && ours->Send(message.data(), size, nullptr, 0, nullptr, 0) &&
                      ours->Receive(ours_reply.data(), size, nullptr, 0, false) == size;
        },
        [&] {
            plain_ok =
                plain_ok &&
                send(plain, message.data(), size, MSG_NOSIGNAL) == static_cast<ssize_t>(size) &&
                recv(plain, plain_reply.data(), size, MSG_WAITALL) == static_cast<ssize_t>(size);
        });
    bench::Require(ours_ok && plain_ok && ours_reply == message && plain_reply == message,
                   "the echoed data");
    ours.reset();
    close(plain);
    ours_echo.join();
    peer_echo.join();
    bench::PrintRow(operation, "TCPSocket", "send/recv", result, 1.1);
}

void MeasureConnects() {
    // Fresh listeners for every round: their backlogs hold all of the round's connections.
    std::vector<std::unique_ptr<Listener>> listeners;
    unsigned ours_port = 0, plain_port = 0;
    int ours_connected = 0, plain_connected = 0;
    const bench::Comparison result = CompareStepByStep(
        kConnects,
        [&] {
            TCPSocket socket("127.0.0.1", ours_port, 0);
            ours_connected += socket.GetDescriptor() != -1;
        },
        [&] {
            const int fd = PlainConnect(plain_port);
            plain_connected += fd != -1;
            if (fd != -1) close(fd);
        },
        [&] {
            listeners.push_back(std::make_unique<Listener>(kConnects + 16));
            ours_port = listeners.back()->port();
            listeners.push_back(std::make_unique<Listener>(kConnects + 16));
            plain_port = listeners.back()->port();
        });
    const int expected = kConnects * kStepRounds;
    bench::Require(ours_connected == expected && plain_connected == expected, "every connect");
    bench::PrintRow("1,000 connects and closes", "TCPSocket", "by hand", result, 1.2);
}

}  // namespace

int main() {
    MeasureRoundTrips(64, 1000, "round trips of 64 bytes (x1,000)");
    MeasureRoundTrips(64 << 10, 200, "round trips of 64 KiB (x200)");
    MeasureConnects();
    return 0;
}
