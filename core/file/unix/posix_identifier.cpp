/*
 * Keeps a UTF-16 name and a private copy of some bytes in one reference-counted block. The public
 * constructor fills a new block or takes a share of the static empty one, Clone adds a share
 * through the private constructor, and the destructor that gives back the last share frees the
 * block. Contents are written only during construction; afterwards only the atomic count changes.
 */
#include "core/file/unix/posix_identifier.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

// One allocation: this header, the name's units with a zero unit, then the bytes.
struct the_identifier::Block {
    std::atomic<int64_t> refs;
    const unsigned char* bytes;
};

namespace {

using Block = the_identifier::Block;

char16_t* NameOf(Block* block) { return reinterpret_cast<char16_t*>(block + 1); }

// Its count never returns to 0, so it is never freed.
struct EmptyBlock {
    Block header;
    char16_t name;
};
// NameOf looks for the name directly behind the header, so the static block must have the same
// layout.
static_assert(offsetof(EmptyBlock, name) == sizeof(Block));
EmptyBlock g_empty_block = {{{1}, nullptr}, 0};

}  // namespace

the_identifier::the_identifier(const char16_t* name, const void* bytes, uint32_t count) {
    if (name == nullptr) name = u"";
    size_t length = 0;
    while (name[length] != 0) ++length;
    if (length == 0 && count == 0) {
        block_ = &g_empty_block.header;
        block_->refs.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const size_t name_bytes = (length + 1) * sizeof(char16_t);
    void* memory = ::operator new(sizeof(Block) + name_bytes + count);
    block_ = new (memory) Block{{1}, nullptr};
    std::memcpy(NameOf(block_), name, name_bytes);
    if (count != 0) {
        // With an 8-byte pointer, "ab" and 3 bytes take 16 + 6 + 3 = 25 bytes, and the copy starts
        // at offset 22.
        auto* copy = reinterpret_cast<unsigned char*>(NameOf(block_)) + name_bytes;
        std::memcpy(copy, bytes, count);
        block_->bytes = copy;
    }
}

the_identifier::the_identifier(Block* block) : block_(block) {
    block_->refs.fetch_add(1, std::memory_order_relaxed);
}

the_identifier::~the_identifier() {
    // fetch_sub returns the count before the decrement, so 1 means this was the last owner.
    if (block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block_->~Block();
        ::operator delete(block_);
    }
}

file_identifier* the_identifier::Clone() { return new the_identifier(block_); }

const char16_t* the_identifier::GetName() const { return NameOf(block_); }

const unsigned char* the_identifier::GetBytes() const { return block_->bytes; }
