/*
 * Copies the caller's bytes into storage the buffer owns; an empty input still gets one byte, so
 * GetData is not null.
 */
#include "processor/binary_buffer.h"

#include <cstring>

namespace Processor {

BinaryBuffer* BinaryBuffer::Create(const void* data, size_t size) {
    return new BinaryBuffer(data, size);
}

BinaryBuffer::BinaryBuffer(const void* data, size_t size)
    : size_(size), data_(new uint8_t[size > 0 ? size : 1]) {
    if (size > 0) std::memcpy(data_.get(), data, size);
}

}  // namespace Processor
