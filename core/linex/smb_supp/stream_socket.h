// Stream sockets: the base of socket objects, the interface of a connected byte stream and the
// owned descriptor through which a connected stream is handed to another owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/common/noncopyable.h"

// The descriptor of a socket object; -1 when it owns none.
class Socket {
public:
    virtual ~Socket() = default;
    // Closes the descriptor (nothing happens when there is none).
    virtual void Close();
    // An operation of other socket kinds; stream sockets do nothing.
    virtual void Reserved() = 0;

    int32_t GetDescriptor() const { return descriptor_; }
    // Takes ownership of `descriptor` without closing the one held before.
    void SetDescriptor(int32_t descriptor) { descriptor_ = descriptor; }

protected:
    Socket() = default;

private:
    int32_t descriptor_ = -1;
};

namespace Network {

// An owned socket descriptor: closed with the object unless released.
class SocketDescriptor : private Common::NonCopyable {
public:
    virtual ~SocketDescriptor() = default;
    virtual bool IsValid() const = 0;
    virtual int32_t GetFd() const = 0;
    // Hands the descriptor out: the object holds -1 and no longer closes it.
    virtual int32_t ReleaseFd() = 0;
    virtual int64_t GetNativeHandle() const = 0;
};

// A descriptor object owning `fd` (-1 for none).
std::unique_ptr<SocketDescriptor> CreateSocketDescriptor(int32_t fd);

// A connected byte stream. Operations on a stream without a descriptor fail (false, 0) and do
// nothing.
class StreamSocket {
public:
    virtual ~StreamSocket() = default;
    virtual bool SetNoDelay(bool no_delay) = 0;
    virtual bool SetKeepAlive() = 0;
    // Sends the three buffers in one call; true only when all of their bytes went. A short send
    // is a failure and is not continued. A closed peer raises no SIGPIPE.
    virtual bool Send(const void* first, size_t first_size, const void* second, size_t second_size,
                      const void* third, size_t third_size) = 0;
    // Receives into the two buffers in one call, until both are full unless `partial`; the byte
    // count, 0 on failure or when the peer closed the stream.
    virtual size_t Receive(void* first, size_t first_size, void* second, size_t second_size,
                           bool partial) = 0;
    // Queries that other stream kinds answer; a plain TCP stream answers 0.
    virtual int32_t FirstQuery() = 0;
    // Ends the sending direction.
    virtual void Shutdown() = 0;
    // Moves the descriptor into a new descriptor object that replaces `descriptor`'s, and
    // describes the stream's own state in `state`; the stream is left without a descriptor.
    virtual void DetachDescriptor(std::vector<uint8_t>& state,
                                  std::unique_ptr<SocketDescriptor>& descriptor) = 0;
    virtual Socket* GetSocket() = 0;
    virtual int32_t SecondQuery() = 0;
};

}  // namespace Network
