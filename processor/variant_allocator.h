// The allocator of the variants' texts: the string objects that TString and TIdentifier values
// own are taken and given back only here. Processor::Variant::Allocator is a singleton that
// keeps up to ten spare string objects of each kind, emptied, for the next value.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "processor/protected_object.h"
#include "processor/ref_object.h"
#include "processor/string.h"
#include "processor/variant.h"

namespace Processor {

class Variant::Allocator : public RefObject, public ProtectedObject {
public:
    static constexpr uint32_t kPoolSize = 10;

    String* AllocString(const icu::UnicodeString& text);
    std::string* AllocNarrowString(const char* text);
    void FreeString(String* text) noexcept;
    void FreeNarrowString(std::string* text) noexcept;

    // The spare objects held now.
    uint32_t GetSpareStringCount() const noexcept { return strings_.count.load(); }
    uint32_t GetSpareNarrowStringCount() const noexcept { return narrow_.count.load(); }

protected:
    Allocator() = default;
    ~Allocator() override;

private:
    template <typename S>
    struct Pool {
        S* items[kPoolSize] = {};
        // Read once without the lock to choose the path, and again under it.
        std::atomic<uint32_t> count{0};
    };

    template <typename S>
    S* Take(Pool<S>& pool) noexcept;
    template <typename S>
    void Give(Pool<S>& pool, S* text) noexcept;

    Pool<String> strings_;
    Pool<std::string> narrow_;
};

// A new string object holding a copy of the text; the caller gives it back with the matching
// Free function (null is ignored there).
String* AllocString(const icu::UnicodeString& text);
std::string* AllocNarrowString(const char* text);
void FreeString(String* text) noexcept;
void FreeNarrowString(std::string* text) noexcept;

}  // namespace Processor
