// Por::Name: the name of a trait, a property or a pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace Por {

// Names compare by their UTF-8 text alone, byte by byte as strcmp does; the hash never takes
// part. A name made from a string literal points at the literal and hashes it; a name made from
// a run-time string keeps its own copy of it and has hash 0. Copies and moves of such a name
// point at their own copy.
class Name {
public:
    Name() noexcept : text_("") {}

    // The literal's N bytes, its NUL included, are hashed.
    template <size_t N>
    Name(const char (&literal)[N]) noexcept : text_(literal), hash_(HashBytes(literal, N)) {}
    // A writable buffer is no literal: make a run-time name of it instead.
    template <size_t N>
    Name(char (&)[N]) = delete;

    explicit Name(std::string text) : storage_(std::move(text)), text_(storage_.c_str()) {}

    Name(const Name& other) : text_(other.text_), hash_(other.hash_) {
        if (other.OwnsText()) {
            storage_ = other.storage_;
            text_ = storage_.c_str();
        }
    }

    Name(Name&& other) noexcept : text_(other.text_), hash_(other.hash_) {
        if (other.OwnsText()) {
            storage_ = std::move(other.storage_);
            text_ = storage_.c_str();
            other.storage_.clear();
            other.text_ = other.storage_.c_str();
        }
    }

    Name& operator=(const Name& other) {
        if (this == &other) return *this;
        if (other.OwnsText()) {
            storage_ = other.storage_;
            text_ = storage_.c_str();
        } else {
            storage_.clear();
            text_ = other.text_;
        }
        hash_ = other.hash_;
        return *this;
    }

    Name& operator=(Name&& other) noexcept {
        if (this == &other) return *this;
        if (other.OwnsText()) {
            storage_ = std::move(other.storage_);
            text_ = storage_.c_str();
            other.storage_.clear();
            other.text_ = other.storage_.c_str();
        } else {
            storage_.clear();
            text_ = other.text_;
        }
        hash_ = other.hash_;
        return *this;
    }

    ~Name() = default;

    // The NUL-terminated UTF-8 text.
    const char* GetText() const noexcept { return text_; }
    bool IsEmpty() const noexcept { return text_[0] == 0; }
    uint64_t GetHash() const noexcept { return hash_; }

    static constexpr uint64_t HashBytes(const char* bytes, size_t count) noexcept {
        uint64_t hash = 0;
        for (size_t i = 0; i < count; ++i)
            hash ^= (hash >> 2) + (hash << 6) + static_cast<unsigned char>(bytes[i]) + 0x9e3779b9u;
        return hash;
    }

private:
    bool OwnsText() const noexcept { return text_ == storage_.c_str(); }

    std::string storage_;  // empty when the text is a literal
    const char* text_;
    uint64_t hash_ = 0;
};

inline int CompareNames(const Name& left, const Name& right) noexcept {
    return std::strcmp(left.GetText(), right.GetText());
}

inline bool operator==(const Name& left, const Name& right) noexcept {
    return CompareNames(left, right) == 0;
}
inline bool operator!=(const Name& left, const Name& right) noexcept { return !(left == right); }
inline bool operator<(const Name& left, const Name& right) noexcept {
    return CompareNames(left, right) < 0;
}

}  // namespace Por
