// A TCP client stream: resolves a host name and connects to the first of its addresses that
// accepts the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/linex/smb_supp/stream_socket.h"

class TCPSocket : public Socket, public Network::StreamSocket {
public:
    // Never throws: when no address connects within `timeout_ms` each (0: as long as the
    // system's own connect takes), the socket holds no descriptor and every operation fails.
    TCPSocket(const char* host, unsigned port, int timeout_ms);
    ~TCPSocket() override;
    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;

    // Shuts the sending direction down, then closes.
    void Close() override;
    void Reserved() override {}

    bool SetNoDelay(bool no_delay) override;
    bool SetKeepAlive() override;
    bool Send(const void* first, size_t first_size, const void* second, size_t second_size,
              const void* third, size_t third_size) override;
    size_t Receive(void* first, size_t first_size, void* second, size_t second_size,
                   bool partial) override;
    int32_t FirstQuery() override { return 0; }
    void Shutdown() override;
    // A plain TCP stream has no state of its own: `state` becomes one zero byte.
    void DetachDescriptor(std::vector<uint8_t>& state,
                          std::unique_ptr<Network::SocketDescriptor>& descriptor) override;
    Socket* GetSocket() override { return this; }
    int32_t SecondQuery() override { return 0; }

    // Sets or clears O_NONBLOCK; true when the flags are as asked afterwards.
    bool SetNonBlocking(bool non_blocking);
};
