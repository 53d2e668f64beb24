#include "core/common/random.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "core/common/random_detail.h"
#include "core/common/safe_assert.h"
#include "core/linex/safe_close.h"

namespace Common {

namespace {

const char* g_strong_path = "/dev/random";
const char* g_weak_path = "/dev/urandom";

// One device, opened on first use; a failed open is not retried.
class RandomDevice {
public:
    explicit RandomDevice(const char* path) : path_(path) {}
    ~RandomDevice() {
        // At exit: the C library's close, without the program's reaction to a bad close.
        if (descriptor_ >= 0) LinuxEx::LibcClose(descriptor_);
    }
    RandomDevice(const RandomDevice&) = delete;
    RandomDevice& operator=(const RandomDevice&) = delete;

    int Descriptor() {
        if (!attempted_) {
            attempted_ = true;
            descriptor_ = open(path_, O_RDONLY | O_CLOEXEC);
        }
        return descriptor_;
    }

private:
    int descriptor_ = -1;
    const char* path_;
    bool attempted_ = false;
};

RandomDevice& GetDevice(bool strong) {
    // Function-local statics: each registers its closing destructor on first use.
    if (strong) {
        static RandomDevice device(g_strong_path);
        return device;
    }
    static RandomDevice device(g_weak_path);
    return device;
}

// Reads until `size` bytes have arrived; returns how many did.
uint32_t ReadDevice(int descriptor, unsigned char* bytes, uint32_t size) {
    uint32_t filled = 0;
    while (filled < size) {
        const ssize_t count = read(descriptor, bytes + filled, size - filled);
        if (count > 0) {
            filled += static_cast<uint32_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            // An end of file counts as a failure too: waiting for more would never end.
            COMMON_SAFE_ASSERT(!"Can't read from random device", "core/common/random", 214);
            break;
        }
    }
    return filled;
}

void FillFromCLibrary(unsigned char* bytes, uint32_t size) {
    static bool seeded = false;
    if (!seeded) {
        seeded = true;
        std::srand(static_cast<unsigned>(std::time(nullptr)));
    }
    for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(std::rand() & 0xFF);
}

}  // namespace

bool GetRandomBytes(void* buffer, uint32_t size, bool strong) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32_t filled = 0;
    const int descriptor = GetDevice(strong).Descriptor();
    if (descriptor < 0) {
        COMMON_SAFE_ASSERT(!"Can't open random device", "core/common/random", 224);
    } else {
        filled = ReadDevice(descriptor, bytes, size);
        if (filled == size) return true;
    }
    if (strong) return false;
    FillFromCLibrary(bytes + filled, size - filled);
    return true;
}

namespace detail {

void SetRandomDevicePaths(const char* strong, const char* weak) {
    g_strong_path = strong;
    g_weak_path = weak;
}

}  // namespace detail

}  // namespace Common
