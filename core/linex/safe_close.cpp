#include "core/linex/safe_close.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/linex/safe_close_detail.h"

namespace LinuxEx {

namespace {

using CloseFunction = int (*)(int);
using FcloseFunction = int (*)(FILE*);

enum CloseMode { kIgnore = 0, kAbort = 1, kBreak = 2 };

// Relaxed atomics: the state is written once and read without a lock; concurrent resolvers
// store the same pointer.
std::atomic<int> g_suppressed{0};
std::atomic<CloseFunction> g_real_close{nullptr};
std::atomic<FcloseFunction> g_real_fclose{nullptr};

int ReadCloseMode() {
    const char* value = std::getenv("VELTRAN_SAFE_CLOSE");
    if (value == nullptr) return kAbort;
    if (std::strstr(value, "break") != nullptr) return kBreak;
    if (std::strstr(value, "abort") != nullptr) return kAbort;
    return kIgnore;
}

// Dynamically initialised: closes made by earlier static initialisers see 0 (ignore).
const int g_close_mode = ReadCloseMode();

void Trap() { __asm__ volatile("int3"); }

void React() {
    if (g_close_mode == kBreak) {
        Trap();
    } else if (g_close_mode == kAbort) {
        std::abort();
    }
}

template <typename Function>
void Resolve(std::atomic<Function>& slot, const char* name) {
    void* handle = dlopen("libc.so.6", RTLD_NOW);
    if (handle == nullptr) return;
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        dlclose(handle);
        return;
    }
    // The handle stays open for the life of the process.
    slot.store(reinterpret_cast<Function>(symbol), std::memory_order_relaxed);
}

// Without the C library's function nothing can be closed at all.
template <typename Function>
Function RealOrDie(std::atomic<Function>& slot, void (*resolve)()) {
    Function real = slot.load(std::memory_order_relaxed);
    if (real != nullptr) return real;
    resolve();
    real = slot.load(std::memory_order_relaxed);
    if (real != nullptr) return real;
    if (g_close_mode == kBreak) Trap();
    std::abort();
}

template <typename Function>
void EnsureResolved(std::atomic<Function>& slot, void (*resolve)()) {
    if (slot.load(std::memory_order_relaxed) != nullptr) return;
    resolve();
    if (slot.load(std::memory_order_relaxed) == nullptr) React();
}

bool Suppressed() { return g_suppressed.load(std::memory_order_relaxed) != 0; }

// Closes first..last (inclusive). One close per descriptor up to the limit costs about a
// second under a limit of a million, so the loop is only for kernels without close_range.
void CloseRange(unsigned first, unsigned last) {
    if (close_range(first, last, 0) == 0) return;
    const long limit = sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd <= static_cast<long>(last) && fd < limit; ++fd)
        close(static_cast<int>(fd));
}

}  // namespace

void SuppressCloseErrors() { g_suppressed.store(1, std::memory_order_relaxed); }
void RestoreCloseErrors() { g_suppressed.store(0, std::memory_order_relaxed); }

void CloseDescriptorsExcept(int* keep, size_t count) {
    for (size_t i = 1; i < count; ++i) {
        for (size_t j = i; j > 0 && keep[j - 1] > keep[j]; --j) std::swap(keep[j - 1], keep[j]);
    }
    SuppressCloseErrors();
    unsigned first = 3;
    for (size_t i = 0; i < count; ++i) {
        if (keep[i] < static_cast<int>(first)) continue;  // a standard handle or a repeat
        const auto kept = static_cast<unsigned>(keep[i]);
        if (kept > first) CloseRange(first, kept - 1);
        first = kept + 1;
    }
    CloseRange(first, ~0U);
    RestoreCloseErrors();
}

void ResolveLibcClose() { Resolve(g_real_close, "close"); }
void ResolveLibcFclose() { Resolve(g_real_fclose, "fclose"); }

void EnsureCloseResolved() {
    EnsureResolved(g_real_close, ResolveLibcClose);
    EnsureResolved(g_real_fclose, ResolveLibcFclose);
}

int LibcClose(int fd) { return RealOrDie(g_real_close, ResolveLibcClose)(fd); }
int LibcFclose(FILE* stream) { return RealOrDie(g_real_fclose, ResolveLibcFclose)(stream); }

namespace detail {

void SetLibcCloseForTest(CloseFunction function) {
    g_real_close.store(function, std::memory_order_relaxed);
}

}  // namespace detail

}  // namespace LinuxEx

extern "C" {

// Hidden: with shared system libraries the linker would otherwise export these and catch the
// libraries loaded at run time as well.
__attribute__((visibility("hidden"))) int close(int fd) {
    const int result = LinuxEx::LibcClose(fd);
    if (LinuxEx::Suppressed() || result == 0 || errno != EBADF) return result;
    LinuxEx::React();
    return result;
}

// Every failure of the final flush or close counts, whatever errno says.
__attribute__((visibility("hidden"))) int fclose(FILE* stream) {
    const int result = LinuxEx::LibcFclose(stream);
    if (LinuxEx::Suppressed() || result == 0) return result;
    LinuxEx::React();
    return result;
}

}  // extern "C"
