/*
 * Keeps the bytes in one owned array, of which length_ are used and capacity_ allocated; Append
 * grows it, WriteAt patches it and Release gives it away.
 */
#include "core/common/dynamic_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/common/safe_assert.h"

namespace Common {

bool DynamicBuffer::Append(const void* bytes, size_t count) {
    const size_t needed = length_ + count;
    if (needed > capacity_) {
        // A full buffer of 100 grows to 150 for 1 more byte, but to 180 for 80 more.
        const size_t capacity = std::max(needed, capacity_ + capacity_ / 2);
        std::unique_ptr<unsigned char[]> grown(new unsigned char[capacity]);
        if (length_ != 0) std::memcpy(grown.get(), data_.get(), length_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    if (count != 0) {
        if (bytes != nullptr) {
            std::memcpy(data_.get() + length_, bytes, count);
        } else {
            std::memset(data_.get() + length_, 0, count);
        }
    }
    length_ = needed;
    return true;
}

void DynamicBuffer::WriteAt(size_t position, const void* bytes, size_t count) {
    // Testing position first keeps length_ - position from wrapping below zero.
    if (!COMMON_SAFE_ASSERT(position <= length_ && count <= length_ - position,
                            "core/common/dynamic_buffer", 32)) {
        return;
    }
    if (count != 0) std::memcpy(data_.get() + position, bytes, count);
}

std::unique_ptr<unsigned char[]> DynamicBuffer::Release() {
    length_ = 0;
    capacity_ = 0;
    // The move leaves data_ null, matching the zeroed sizes, so a later Append starts afresh.
    return std::move(data_);
}

}  // namespace Common
