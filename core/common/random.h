// Random bytes from the kernel's random devices.
#pragma once

#include <cstdint>

namespace Common {

// Fills `size` bytes from /dev/random (strong) or /dev/urandom (weak). A strong request gives
// false when the device cannot be opened or read; a weak one then falls back to the C library's
// generator and always succeeds. Each device is opened once per process, on first use.
bool GetRandomBytes(void* buffer, uint32_t size, bool strong);

}  // namespace Common
