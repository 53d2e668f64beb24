// Processor::BinaryBuffer: a reference-counted copy of a byte string, the payload of a
// variant of tag TBinary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "processor/ref_object.h"

namespace Processor {

class BinaryBuffer : public RefObject {
public:
    // A buffer holding a copy of the bytes, with one reference for the caller.
    static BinaryBuffer* Create(const void* data, size_t size);

    size_t GetSize() const noexcept { return size_; }
    const uint8_t* GetData() const noexcept { return data_.get(); }

private:
    BinaryBuffer(const void* data, size_t size);
    ~BinaryBuffer() override = default;

    size_t size_;
    std::unique_ptr<uint8_t[]> data_;
};

}  // namespace Processor
