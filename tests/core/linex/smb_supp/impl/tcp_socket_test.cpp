/*
 * Drives TCPSocket over real loopback connections and checks results both through the class and at
 * the system level, with fcntl and plain reads and writes on the peer's descriptor. The early
 * tests cover connecting: success, refusal, time-out and unusable host names. The later ones
 * mostly build on Connection, which holds a connected socket together with the accepted peer end,
 * so a test can play the remote side itself. A test that closes the peer early has to set it to
 * -1, because Connection closes whatever is left there.
 */
#include "core/linex/smb_supp/tcp_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/loopback_listener.h"

namespace {

using test_support::LoopbackListener;

// The steady clock does not jump when the wall clock is set, so the bounds checked against this
// value hold. The result is cut to whole milliseconds.
int64_t ElapsedMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// The bytes that arrive on `fd` until the peer has sent `size` of them.
std::string ReadExactly(int fd, size_t size) {
    // The string has its full size before reading so that read can write into it; the resize at
    // the end drops whatever was not filled.
    std::string data(size, '\0');
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, data.data() + done, size - done);
        // End of stream gives 0 and an error gives -1. Both end the loop with a shorter string, so
        // the caller's comparison fails instead of the loop spinning.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    data.resize(done);
    return data;
}

TEST(TCPSocketTest, ConnectsToAListenerWithAndWithoutTimeOut) {
    LoopbackListener listener;
    // 0 is the run without a time-out, 500 the one with it.
    for (const int timeout_ms : {0, 500}) {
        TCPSocket socket("127.0.0.1", static_cast<unsigned>(listener.port()), timeout_ms);
        ASSERT_NE(socket.GetSocket()->GetDescriptor(), -1) << timeout_ms;
        // The kernel completes the handshake for a listening socket, so the connect above can
        // finish before Accept is called, all in one thread.
        const int peer = listener.Accept();
        ASSERT_NE(peer, -1);
        // Blocking again after the timed connect, and close-on-exec.
        EXPECT_EQ(fcntl(socket.GetDescriptor(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(socket.GetDescriptor(), F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_TRUE(socket.SetNoDelay(true));
        EXPECT_TRUE(socket.SetKeepAlive());
        close(peer);
    }
}

TEST(TCPSocketTest, RefusedConnectionFailsAtOnceAlsoWithATimeOut) {
    const int port = test_support::ClosedLoopbackPort();
    // With 5000 the limit of 1000 ms below lies far under the time-out, so a connect that waited
    // the time-out out would fail the test.
    for (const int timeout_ms : {0, 5000}) {
        const auto start = std::chrono::steady_clock::now();
        TCPSocket socket("127.0.0.1", static_cast<unsigned>(port), timeout_ms);
        // A refused connection makes the socket writable too: only its pending error tells.
        EXPECT_EQ(socket.GetDescriptor(), -1) << timeout_ms;
        EXPECT_LT(ElapsedMs(start), 1000) << timeout_ms;
        // Sending on a socket that never connected has to report failure.
        EXPECT_FALSE(socket.Send("x", 1, nullptr, 0, nullptr, 0));
    }
}

TEST(TCPSocketTest, UnansweredConnectionEndsAfterItsTimeOut) {
    test_support::UnansweredListener listener;
    const auto start = std::chrono::steady_clock::now();
    TCPSocket socket("127.0.0.1", static_cast<unsigned>(listener.port()), 300);
    // The time is taken right after construction because the constructor itself connects and does
    // the waiting.
    const int64_t elapsed = ElapsedMs(start);
    EXPECT_EQ(socket.GetDescriptor(), -1);
    // The system's own attempt retries for minutes.
    EXPECT_GE(elapsed, 250);
    // The range of 250 to 3000 ms around the 300 ms time-out leaves room for timer rounding and a
    // busy machine, yet still tells a time-out from an immediate failure.
    EXPECT_LT(elapsed, 3000);
}

TEST(TCPSocketTest, UnknownHostGivesNoDescriptor) {
    TCPSocket empty("", 80, 100);
    EXPECT_EQ(empty.GetDescriptor(), -1);
    TCPSocket null(nullptr, 80, 100);
    EXPECT_EQ(null.GetDescriptor(), -1);
}

// A connected pair: our socket and the listener's end of it.
struct Connection {
    // The order of the members matters, since they are initialised as declared: the listener must
    // have its port before the socket connects to it, and the accept needs that connection.
    // Swapping them would read a port from a listener not yet built.
    LoopbackListener listener;
    TCPSocket socket{"127.0.0.1", static_cast<unsigned>(listener.port()), 1000};
    int peer = listener.Accept();
    ~Connection() {
        // Tests that close the peer themselves set it to -1. A second close could otherwise hit an
        // unrelated descriptor that has since been given the same number.
        if (peer != -1) close(peer);
    }
};

TEST(TCPSocketTest, SendWritesTheThreeBuffersInOrder) {
    Connection c;
    ASSERT_NE(c.peer, -1);
    // Empty buffers in the middle, or null ones of size 0, must not end the send. The two calls
    // deliver 4 + 0 + 5 and 0 + 1 + 0 bytes, the 10 that are read below.
    EXPECT_TRUE(c.socket.Send("one ", 4, "", 0, "three", 5));
    EXPECT_TRUE(c.socket.Send(nullptr, 0, "2", 1, nullptr, 0));
    EXPECT_EQ(ReadExactly(c.peer, 10), "one three2");
}

TEST(TCPSocketTest, ShortSendIsAFailureAndNotContinued) {
    Connection c;
    ASSERT_NE(c.peer, -1);
    // The peer reads nothing: the send stops when the buffers are full and the time-out ends it.
    const int small = 4096;
    // Small buffers on both sides make the connection fill up soon.
    setsockopt(c.socket.GetDescriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(c.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // The second field counts microseconds, so this is 200 ms.
    const timeval timeout = {0, 200000};
    setsockopt(c.socket.GetDescriptor(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // 16 << 20 is 16 MiB, far more than the reduced buffers take. The system call then ends with
    // only part of the data written, and Send has to report that as false although some bytes went
    // out.
    const std::string big(16 << 20, 'b');
    EXPECT_FALSE(c.socket.Send(big.data(), big.size(), "x", 1, "y", 1));
}

TEST(TCPSocketTest, ClosedPeerRaisesNoSigpipe) {
    Connection c;
    ASSERT_NE(c.peer, -1);
    close(c.peer);
    c.peer = -1;
    sigset_t pipe_only, previous;
    // While SIGPIPE is blocked, a raised signal stays pending instead of ending the test process,
    // so it can be looked for afterwards.
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipe_only, &previous), 0);
    bool failed = false;
    // The first send after the peer's close may still succeed, because the reset comes back only
    // in answer to it. Hence the repeated tries, up to 100.
    for (int i = 0; i < 100 && !failed; ++i) failed = !c.socket.Send("data", 4, "", 0, "", 0);
    sigset_t pending;
    // The pending set must be read before the old mask is restored, since unblocking would deliver
    // the signal.
    sigpending(&pending);
    const bool raised = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(raised);
}

TEST(TCPSocketTest, ReceiveFillsBothBuffersOrTakesWhatCame) {
    Connection c;
    ASSERT_NE(c.peer, -1);
    ASSERT_EQ(write(c.peer, "abcdef", 6), 6);
    char first[2], second[4];
    // With false as the last argument the call fills both buffers: 2 bytes go to the first and the
    // remaining 4 to the second.
    EXPECT_EQ(c.socket.Receive(first, sizeof first, second, sizeof second, false), 6u);
    EXPECT_EQ(std::string(first, 2) + std::string(second, 4), "abcdef");

    ASSERT_EQ(write(c.peer, "xy", 2), 2);
    char more[8];
    // With true it returns what has arrived, here 2 bytes of a possible 8, instead of waiting for
    // a full buffer.
    EXPECT_EQ(c.socket.Receive(more, sizeof more, nullptr, 0, true), 2u);
    EXPECT_EQ(std::string(more, 2), "xy");

    close(c.peer);
    c.peer = -1;
    // The peer is closed and nothing is left to read, so the end of the stream shows as 0.
    EXPECT_EQ(c.socket.Receive(more, sizeof more, nullptr, 0, true), 0u);
}

TEST(TCPSocketTest, ShutdownEndsTheSendingDirectionOnly) {
    Connection c;
    ASSERT_NE(c.peer, -1);
    c.socket.Shutdown();
    char byte;
    // A read of 0 is the end of the stream, which the peer sees once our sending side is shut
    // down. The opposite direction must still carry the byte written next.
    EXPECT_EQ(read(c.peer, &byte, 1), 0);
    ASSERT_EQ(write(c.peer, "r", 1), 1);
    EXPECT_EQ(c.socket.Receive(&byte, 1, nullptr, 0, false), 1u);
    c.socket.Close();
    EXPECT_EQ(c.socket.GetDescriptor(), -1);
    c.socket.Close();  // nothing left to close
}

TEST(TCPSocketTest, DetachDescriptorHandsTheDescriptorOverOnce) {
    Connection c;
    ASSERT_NE(c.peer, -1);
    const int fd = c.socket.GetDescriptor();
    // The old contents show that the vector is replaced and not appended to: three sevens become a
    // single 0.
    std::vector<uint8_t> state = {7, 7, 7};
    std::unique_ptr<Network::SocketDescriptor> first;
    c.socket.DetachDescriptor(state, first);
    EXPECT_EQ(state, std::vector<uint8_t>{0});
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsValid());
    EXPECT_EQ(first->GetFd(), fd);
    EXPECT_EQ(first->GetNativeHandle(), fd);
    EXPECT_EQ(c.socket.GetDescriptor(), -1);

    // The detached descriptor still carries the stream.
    ASSERT_EQ(write(first->GetFd(), "d", 1), 1);
    EXPECT_EQ(ReadExactly(c.peer, 1), "d");

    std::unique_ptr<Network::SocketDescriptor> second;
    // A second detach still yields an object, but one without a descriptor, so callers have to ask
    // IsValid and cannot rely on a null pointer.
    c.socket.DetachDescriptor(state, second);
    EXPECT_EQ(state, std::vector<uint8_t>{0});
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->IsValid());
    EXPECT_EQ(second->GetFd(), -1);
    EXPECT_EQ(second->GetNativeHandle(), -1);

    // Released, the descriptor outlives its object; else the object closes it.
    const int released = first->ReleaseFd();
    EXPECT_EQ(released, fd);
    EXPECT_FALSE(first->IsValid());
    first.reset();
    // F_GETFD fails on a closed descriptor and changes nothing on an open one, which makes it a
    // probe for whether the number is still open.
    EXPECT_NE(fcntl(released, F_GETFD), -1);
    first = Network::CreateSocketDescriptor(released);
    first.reset();
    EXPECT_EQ(fcntl(released, F_GETFD), -1);
}

TEST(TCPSocketTest, SocketWithoutDescriptorDoesNothing) {
    TCPSocket socket("", 1, 0);
    char byte;
    EXPECT_FALSE(socket.SetNoDelay(false));
    EXPECT_FALSE(socket.SetKeepAlive());
    EXPECT_FALSE(socket.SetNonBlocking(true));
    EXPECT_EQ(socket.Receive(&byte, 1, nullptr, 0, true), 0u);
    socket.Shutdown();
    socket.Close();
    EXPECT_EQ(socket.FirstQuery(), 0);
    EXPECT_EQ(socket.SecondQuery(), 0);
    EXPECT_EQ(socket.GetSocket(), &socket);
}

TEST(TCPSocketTest, SetNonBlockingSwitchesTheFlag) {
    Connection c;
    ASSERT_NE(c.peer, -1);
    const int fd = c.socket.GetDescriptor();
    // Both values come twice, so setting the flag to the state it already has must succeed as
    // well.
    for (const bool on : {true, true, false, false}) {
        EXPECT_TRUE(c.socket.SetNonBlocking(on));
        EXPECT_EQ((fcntl(fd, F_GETFL) & O_NONBLOCK) != 0, on);
    }
}

}  // namespace
