/*
 * Wraps a raw descriptor in an owning object that closes whatever it still holds when destroyed.
 * CreateSocketDescriptor takes over the number it is given; -1 makes an invalid holder.
 */
#include <unistd.h>

#include "core/linex/smb_supp/stream_socket.h"

namespace Network {

namespace {

class SocketDescriptorDefault : public SocketDescriptor {
public:
    explicit SocketDescriptorDefault(int32_t fd) : fd_(fd) {}
    ~SocketDescriptorDefault() override {
        if (fd_ != -1) close(fd_);
    }

    bool IsValid() const override { return fd_ != -1; }
    int32_t GetFd() const override { return fd_; }
    // Leaves -1 behind, so the destructor no longer closes what the caller now owns.
    int32_t ReleaseFd() override {
        const int32_t fd = fd_;
        fd_ = -1;
        return fd;
    }
    int64_t GetNativeHandle() const override { return fd_; }

private:
    int32_t fd_;
};

}  // namespace

std::unique_ptr<SocketDescriptor> CreateSocketDescriptor(int32_t fd) {
    return std::make_unique<SocketDescriptorDefault>(fd);
}

}  // namespace Network
