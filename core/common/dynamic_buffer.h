// A growable byte buffer behind the Buffer interface; the error serializer writes into it.
#pragma once

#include <cstddef>
#include <memory>

#include "core/common/noncopyable.h"

namespace Common {

class Buffer {
public:
    // Appends `count` bytes; null `bytes` appends `count` zero bytes. True on success.
    virtual bool Append(const void* bytes, size_t count) = 0;
    // Overwrites bytes already appended.
    virtual void WriteAt(size_t position, const void* bytes, size_t count) = 0;
    virtual size_t Size() const = 0;
    virtual ~Buffer() = default;
};

class DynamicBuffer : public Buffer, private NonCopyable {
public:
    DynamicBuffer() = default;

    // Grows to the larger of the size needed and one and a half times the capacity; an
    // allocation failure throws std::bad_alloc, so the result is always true.
    bool Append(const void* bytes, size_t count) override;
    void WriteAt(size_t position, const void* bytes, size_t count) override;
    size_t Size() const override { return length_; }

    // Hands the bytes to the caller (null when nothing was appended) and empties the buffer.
    std::unique_ptr<unsigned char[]> Release();

private:
    std::unique_ptr<unsigned char[]> data_;
    size_t length_ = 0;
    size_t capacity_ = 0;
};

}  // namespace Common
