// Reports whether a credential handler's buffer still holds the secret when it is freed. The
// array forms of new and delete (the nothrow ones too) are replaced so that each freed block can be
// read first; the blocks come from malloc, so that sanitizers see malloc and free in pairs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/linex/smb_supp/client_auth.h"

namespace {

constexpr size_t kHeader = 16;  // keeps the block aligned for any type
const char16_t kSecret[] = u"S3cr3tPw";
bool g_secret_freed = false;

void* Allocate(size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, &size, sizeof size);
    return block + kHeader;
}

void Release(void* pointer) {
    if (pointer == nullptr) return;
    unsigned char* block = static_cast<unsigned char*>(pointer) - kHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    const size_t secret_bytes = sizeof kSecret - sizeof(char16_t);
    for (size_t at = 0; at + secret_bytes <= size; ++at) {
        if (std::memcmp(static_cast<unsigned char*>(pointer) + at, kSecret, secret_bytes) == 0)
            g_secret_freed = true;
    }
    std::free(block);
}

const char* Verdict() { return g_secret_freed ? "left" : "cleared"; }

}  // namespace

void* operator new[](size_t size) { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { Release(pointer); }

int main() {
    ClientAuthProvider& provider = GetDefaultClientAuthProvider();
    // Handed out: cleared when taken.
    auto taken = provider.CreateHandler(0, nullptr, u"user", kSecret);
    char16_t out[32];
    uint32_t capacity = sizeof out;
    const int32_t status = taken->TakeCredentials(nullptr, nullptr, out, &capacity);
    std::printf("taken %d %s\n", status, Verdict());
    // Never handed out: cleared when the handler goes.
    g_secret_freed = false;
    provider.CreateHandler(0, nullptr, u"user", kSecret).reset();
    std::printf("destroyed %s\n", Verdict());
    return 0;
}
