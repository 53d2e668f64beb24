/*
 * Runs a TCP stream over the descriptor kept in Socket, where -1 means not connected and makes
 * sending, receiving and setting options fail. The constructor resolves and connects; after that
 * callers send, receive and finally close, or pass the descriptor on with DetachDescriptor.
 */
#include "core/linex/smb_supp/tcp_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "core/linex/smb_supp/socket_address.h"

namespace {

// The buffers of `given` that hold bytes, in order, into `kept`; their count. Empty ones would
// only lengthen the kernel's walk of the list.
size_t KeepNonEmpty(const iovec* given, size_t count, iovec* kept) {
    size_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        if (given[i].iov_len != 0) kept[used++] = given[i];
    }
    return used;
}

}  // namespace

// Tries the addresses in order and reports no failure, so callers must check the descriptor.
TCPSocket::TCPSocket(const char* host, unsigned port, int timeout_ms) {
    std::vector<SocketAddress> addresses;
    if (!ResolveSocketAddresses(addresses, host, 0, SOCK_STREAM, 0, port, false)) return;
    for (const SocketAddress& entry : addresses) {
        if (ConnectSocketAddress(*this, entry, timeout_ms)) return;
    }
}

TCPSocket::~TCPSocket() {
    TCPSocket::Shutdown();
    Socket::Close();
}

void TCPSocket::Close() {
    Shutdown();
    Socket::Close();
}

bool TCPSocket::SetNoDelay(bool no_delay) {
    if (GetDescriptor() == -1) return false;
    const int value = no_delay ? 1 : 0;
    return setsockopt(GetDescriptor(), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0;
}

bool TCPSocket::SetKeepAlive() {
    if (GetDescriptor() == -1) return false;
    const int value = 1;
    return setsockopt(GetDescriptor(), SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value) == 0;
}

// Gathers up to three pieces into one message: with sizes 4, 10 and 0, two buffers go out and
// sendmsg must return 14. A partial send counts as failure, and how much went out is not reported.
bool TCPSocket::Send(const void* first, size_t first_size, const void* second, size_t second_size,
                     const void* third, size_t third_size) {
    if (GetDescriptor() == -1) return false;
    const iovec given[3] = {{const_cast<void*>(first), first_size},
                            {const_cast<void*>(second), second_size},
                            {const_cast<void*>(third), third_size}};
    iovec buffers[3];
    msghdr message = {};
    message.msg_iov = buffers;
    message.msg_iovlen = KeepNonEmpty(given, 3, buffers);
    // Without MSG_NOSIGNAL a connection closed by the peer could end the process with SIGPIPE.
    const ssize_t sent = sendmsg(GetDescriptor(), &message, MSG_NOSIGNAL);
    return sent >= 0 && static_cast<size_t>(sent) == first_size + second_size + third_size;
}

// Fills `first` before `second`. Without `partial` it waits for both to be full, yet may return
// less at the end of the stream or on a signal. Zero stands for a closed stream, an error or no
// descriptor alike.
size_t TCPSocket::Receive(void* first, size_t first_size, void* second, size_t second_size,
                          bool partial) {
    if (GetDescriptor() == -1) return 0;
    const iovec given[2] = {{first, first_size}, {second, second_size}};
    iovec buffers[2];
    msghdr message = {};
    message.msg_iov = buffers;
    message.msg_iovlen = KeepNonEmpty(given, 2, buffers);
    const ssize_t received = recvmsg(GetDescriptor(), &message, partial ? 0 : MSG_WAITALL);
    return received > 0 ? static_cast<size_t>(received) : 0;
}

void TCPSocket::Shutdown() {
    // Only the sending side ends; what the peer still sends can be received.
    if (GetDescriptor() != -1) shutdown(GetDescriptor(), SHUT_WR);
}

void TCPSocket::DetachDescriptor(std::vector<uint8_t>& state,
                                 std::unique_ptr<Network::SocketDescriptor>& descriptor) {
    state.assign(1, 0);
    descriptor = Network::CreateSocketDescriptor(GetDescriptor());
    // Ownership has moved, so the destructor must neither shut down nor close it.
    SetDescriptor(-1);
}

bool TCPSocket::SetNonBlocking(bool non_blocking) {
    return GetDescriptor() != -1 && SetDescriptorNonBlocking(GetDescriptor(), non_blocking);
}
