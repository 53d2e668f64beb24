/*
 * Tests the step from a host or path to socket addresses, back to text, and on to a connected
 * descriptor. Most tests resolve into a list first and then hand its first entry to the text or
 * connect function. Unix paths are checked around the limit of sun_path, and lists are filled
 * beforehand where a failure must empty them. Real listeners on temporary paths and a closed
 * loopback port stand for the two outcomes of a connect.
 */
#include "core/linex/smb_supp/socket_address.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/linex/smb_supp/tcp_socket.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/temp_dir.h"

namespace {

// A socket object for ConnectSocketAddress alone.
class PlainSocket : public Socket {
public:
    // Closes what a test leaves open, including when an ASSERT ends it early.
    ~PlainSocket() override { Close(); }
    void Reserved() override {}
};

// A path of exactly `length` bytes inside `dir`.
std::string PathOfLength(const test_support::TempDir& dir, size_t length) {
    // `length` must be no less than the folder's path plus the slash, or the subtraction wraps
    // around. With a folder path of 11 bytes, a length of 107 adds 95 letters.
    std::string path = dir.path() + "/";
    path += std::string(length - path.size(), 's');
    return path;
}

// Gives a listening descriptor that the caller closes, or -1. At most 107 bytes are copied, so the
// last of the 108 bytes of sun_path stays zero. Closing the descriptor leaves the socket file in
// place.
int UnixListener(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(SocketAddressTest, UnixPathOfTheLongestLengthConnects) {
    test_support::TempDir dir;
    const std::string path = PathOfLength(dir, 107);
    const int listener = UnixListener(path);
    ASSERT_NE(listener, -1);

    std::vector<SocketAddress> list(3);
    ASSERT_TRUE(ResolveSocketAddresses(list, path.c_str(), AF_UNIX, SOCK_STREAM, 0, 0, true));
    ASSERT_EQ(list.size(), 1u);
    // 2 bytes for the family, 107 for the path and 1 for its closing zero.
    EXPECT_EQ(list[0].length, 110u);
    EXPECT_EQ(list[0].address.unix_domain.sun_family, AF_UNIX);

    char text[200];
    ASSERT_TRUE(SocketAddressToText(list[0], text, sizeof text, false));
    EXPECT_EQ(text, path);
    EXPECT_FALSE(SocketAddressToText(list[0], text, path.size(), false));  // no room for the zero

    PlainSocket socket;
    EXPECT_TRUE(ConnectSocketAddress(socket, list[0], 0));
    EXPECT_NE(socket.GetDescriptor(), -1);
    socket.Close();
    // Connects once more, now with a time limit instead of 0. Nobody accepts on the listener; its
    // backlog of 4 is enough for both connections to complete.
    EXPECT_TRUE(ConnectSocketAddress(socket, list[0], 500));
    close(listener);
}

TEST(SocketAddressTest, LongerUnixPathIsRefusedNotCut) {
    test_support::TempDir dir;
    // 108 bytes would fill sun_path without room for the zero; 120 do not fit at all.
    for (const size_t length : {108u, 120u}) {
        // A listener at the cut path must not be reached.
        const std::string path = PathOfLength(dir, length);
        const int listener = UnixListener(path.substr(0, 107));
        ASSERT_NE(listener, -1);
        std::vector<SocketAddress> list(1);
        EXPECT_FALSE(ResolveSocketAddresses(list, path.c_str(), AF_UNIX, SOCK_STREAM, 0, 0, true))
            << length;
        EXPECT_TRUE(list.empty());
        close(listener);
        // Both lengths cut to the same 107-byte path, so the file must go or the second bind would
        // fail.
        unlink(path.substr(0, 107).c_str());
    }
}

TEST(SocketAddressTest, NumericHostsAndPorts) {
    struct Case {
        const char* host;
        int family;
        unsigned port;
        const char* text;
    } const kCases[] = {
        {"127.0.0.1", 0, 0, "127.0.0.1"},
        {"127.0.0.1", AF_INET, 8080, "127.0.0.1"},
        {"::1", AF_INET6, 22, "::1"},
        {"10.1.2.3", AF_INET, 1, "10.1.2.3"},
    };
    for (const Case& c : kCases) {
        std::vector<SocketAddress> list;
        ASSERT_TRUE(ResolveSocketAddresses(list, c.host, c.family, SOCK_STREAM, 0, c.port, true))
            << c.host;
        ASSERT_FALSE(list.empty());
        char text[128];
        ASSERT_TRUE(SocketAddressToText(list[0], text, sizeof text, false));
        EXPECT_STREQ(text, c.text);
        // The port lies in a different member for each family and is in network byte order, hence
        // the ntohs below.
        const uint16_t port = list[0].address.generic.sa_family == AF_INET6
                                  ? list[0].address.inet6.sin6_port
                                  : list[0].address.inet.sin_port;
        EXPECT_EQ(ntohs(port), c.port) << c.host;
    }
}

TEST(SocketAddressTest, EmptyHostGivesNothing) {
    std::vector<SocketAddress> list(2);
    EXPECT_FALSE(ResolveSocketAddresses(list, "", 0, SOCK_STREAM, 0, 80, false));
    EXPECT_TRUE(list.empty());
    // Filled again, so that the null host has to empty the list by itself.
    list.resize(2);
    EXPECT_FALSE(ResolveSocketAddresses(list, nullptr, AF_UNIX, SOCK_STREAM, 0, 0, false));
    EXPECT_TRUE(list.empty());
}

TEST(SocketAddressTest, FailedConnectLeavesNoDescriptor) {
    std::vector<SocketAddress> list;
    ASSERT_TRUE(ResolveSocketAddresses(list, "127.0.0.1", AF_INET, SOCK_STREAM, 0,
                                       static_cast<unsigned>(test_support::ClosedLoopbackPort()),
                                       true));
    PlainSocket socket;
    // One socket object goes through both ways of connecting, without and with a time limit;
    // neither may leave a descriptor behind.
    for (const int timeout_ms : {0, 200}) {
        EXPECT_FALSE(ConnectSocketAddress(socket, list[0], timeout_ms));
        EXPECT_EQ(socket.GetDescriptor(), -1);
    }
}

TEST(SocketAddressTest, OpenSocketCloseOnExec) {
    const int fd = OpenSocketCloseOnExec(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(fd, -1);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
    // No address family has the number -5, so the failure must come back as -1.
    EXPECT_EQ(OpenSocketCloseOnExec(-5, SOCK_STREAM, 0), -1);
}

}  // namespace
