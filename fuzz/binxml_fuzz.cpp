// The binary XML reader over arbitrary bytes of up to 1 MiB (the signature is supplied). What a
// document builds must stay tied to its size: the memory the reading allocates is checked
// against the input's length. A document that loads must write out again and give the same
// bytes on a second round, unless the written form refers to its names more often per byte than
// the reader allows: what a document drops on loading (8-bit text items, repeated attributes)
// makes the written form shorter than the input while its names stay.
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/file/memfile.h"
#include "core/xml/binary.h"
#include "core/xml/simple_reader.h"
#include "core/xml/xml.h"

namespace {

// The bytes allocated through operator new and not yet freed, and their peak since a reset.
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void* Allocate(size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    const size_t live = g_live += malloc_usable_size(block);
    size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return block;
}

void Free(void* block) {
    if (block == nullptr) return;
    g_live -= malloc_usable_size(block);
    std::free(block);
}

// Far above what an element tree of the input's size takes (each element costs a few hundred
// bytes and at least four bytes of input; names handed out by reference are bounded per byte
// read), far below what an amplifying document would ask for.
constexpr size_t kBytesPerInputByte = 512;
constexpr size_t kBaseBytes = size_t{4} << 20;

using Tree = std::unique_ptr<Common::XmlTag, decltype(&Common::DeleteXmlTag)>;

Tree Read(const void* data, size_t size, bool& ok, bool* names_over_budget = nullptr) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    ::Write(*file, data, size);
    file->Rewind();
    Common::XmlTag* root = nullptr;
    {
        Common::binary_reader reader(root);
        ok = Common::ReadBinaryXml(reader, *file);
    }
    if (names_over_budget != nullptr) {
        const Common::ErrorInfo* head = file->error.GetHead();
        *names_over_budget = !ok && head != nullptr && head->function != nullptr &&
                             std::strcmp(head->function, "ReadName") == 0;
    }
    return Tree(root, &Common::DeleteXmlTag);
}

// Empty when the tree cannot be written (too many attributes for the format).
std::string Write(const Common::XmlTag& root) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    if (!Common::WriteBinaryXml(root, *file)) {
        if (file->error.GetCode() != kFileErrorNotSupported) std::abort();
        return std::string();
    }
    // Without the signature, as Read expects it.
    return std::string(reinterpret_cast<const char*>(file->GetData()) + 4, file->Size() - 4);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, size_t) noexcept { Free(block); }
void operator delete[](void* block, size_t) noexcept { Free(block); }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("VELTRAN_SAFE_ASSERT", "event", 1);  // assertion reports off the console
    // Inputs of up to 1 MiB; a -max_len given on the command line comes later and wins.
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static char max_len[] = "-max_len=1048576";
    arguments.insert(arguments.begin() + 1, max_len);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size() - 1);
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t before = g_live.load();
    g_peak = before;
    bool ok = false;
    const Tree tree = Read(data, size, ok);
    if (g_peak.load() - before > kBaseBytes + kBytesPerInputByte * size) std::abort();
    if (!ok || tree == nullptr) return 0;
    const std::string first = Write(*tree);
    if (first.empty()) return 0;
    bool names_over_budget = false;
    const Tree again = Read(first.data(), first.size(), ok, &names_over_budget);
    if (names_over_budget) return 0;
    if (!ok || again == nullptr || Write(*again) != first) std::abort();
    return 0;
}
