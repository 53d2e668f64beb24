/*
 * Recycles string objects through two small stacks, one for each kind of string. The free
 * functions at the end fetch the singleton and forward to its members; allocation tries Take and
 * falls back to `new`, and freeing goes through Give, which stores the object or deletes it. Both
 * stacks are guarded by the allocator's one lock.
 */
#include "processor/variant_allocator.h"

#include "core/common/unix/scoped_lock.h"
#include "processor/singleton.h"

namespace Processor {

namespace {

using AllocatorInstance = Singleton<Variant::Allocator>;

// A bogus string becomes a valid empty one; the buffer is kept for the next text.
void Empty(String* text) noexcept { text->remove(); }
void Empty(std::string* text) noexcept { text->clear(); }

}  // namespace

Variant::Allocator::~Allocator() {
    // Only the slots below `count` are owned; Take leaves old pointers in those above.
    for (uint32_t i = 0; i < strings_.count.load(); ++i) delete strings_.items[i];
    for (uint32_t i = 0; i < narrow_.count.load(); ++i) delete narrow_.items[i];
}

template <typename S>
S* Variant::Allocator::Take(Pool<S>& pool) noexcept {
    // A cheap look without the lock. Its answer may be out of date, so the count is read again
    // below before a slot is used.
    if (pool.count.load(std::memory_order_relaxed) == 0) return nullptr;
    Common::ScopedLock<ProtectedObject> lock(*this);
    const uint32_t count = pool.count.load(std::memory_order_relaxed);
    if (count == 0) return nullptr;
    pool.count.store(count - 1, std::memory_order_relaxed);
    return pool.items[count - 1];
}

template <typename S>
void Variant::Allocator::Give(Pool<S>& pool, S* text) noexcept {
    if (text == nullptr) return;
    if (pool.count.load(std::memory_order_relaxed) < kPoolSize) {
        // Emptied before locking, while no other thread can reach the object, which keeps the
        // locked part short.
        Empty(text);
        Common::ScopedLock<ProtectedObject> lock(*this);
        const uint32_t count = pool.count.load(std::memory_order_relaxed);
        // Another thread may have filled the last slot since the first test; the text is then
        // deleted below, after the lock is released.
        if (count < kPoolSize) {
            pool.items[count] = text;
            pool.count.store(count + 1, std::memory_order_relaxed);
            return;
        }
    }
    delete text;
}

String* Variant::Allocator::AllocString(const icu::UnicodeString& text) {
    if (String* spare = Take(strings_)) {
        *spare = text;
        return spare;
    }
    return new String(text);
}

std::string* Variant::Allocator::AllocNarrowString(const char* text) {
    // A null text is stored as an empty one, because std::string cannot be built from null.
    if (text == nullptr) text = "";
    if (std::string* spare = Take(narrow_)) {
        spare->assign(text);
        return spare;
    }
    return new std::string(text);
}

void Variant::Allocator::FreeString(String* text) noexcept { Give(strings_, text); }

void Variant::Allocator::FreeNarrowString(std::string* text) noexcept { Give(narrow_, text); }

String* AllocString(const icu::UnicodeString& text) {
    RefPtr<Variant::Allocator> allocator(AllocatorInstance::Instance());
    return allocator->AllocString(text);
}

std::string* AllocNarrowString(const char* text) {
    RefPtr<Variant::Allocator> allocator(AllocatorInstance::Instance());
    return allocator->AllocNarrowString(text);
}

void FreeString(String* text) noexcept {
    RefPtr<Variant::Allocator> allocator(AllocatorInstance::Instance());
    allocator->FreeString(text);
}

void FreeNarrowString(std::string* text) noexcept {
    RefPtr<Variant::Allocator> allocator(AllocatorInstance::Instance());
    allocator->FreeNarrowString(text);
}

}  // namespace Processor
