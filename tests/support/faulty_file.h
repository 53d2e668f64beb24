// An ri_file over a byte string whose reads fail on demand (a chosen call, or any read touching a
// chosen byte range), for tests of readers that must pass a file's read errors on.
#pragma once

#include <cstdint>
#include <string>

#include "core/include/file/file.h"

namespace test_support {

class FaultyFile : public ri_file {
public:
    explicit FaultyFile(std::string bytes) : bytes_(std::move(bytes)) {}

    // Reads that touch [offset, offset + length) fail with 0x40001 (site "faulty_file" "Read" 1).
    void FailReadsAt(uint64_t offset, uint64_t length) {
        fail_offset_ = offset;
        fail_length_ = length;
    }
    // The n-th call of Read from now on (1 = the next one) fails the same way.
    void FailRead(int n) { fail_read_ = reads_ + n; }

    void Read(void* buffer, uint64_t count, uint64_t& read) override;
    uint64_t Seek(int64_t position) override { return position_ = position; }
    uint64_t Skip(int64_t distance) override { return position_ += distance; }
    uint64_t SeekEnd(int64_t distance) override {
        return position_ = static_cast<int64_t>(bytes_.size()) + distance;
    }

private:
    std::string bytes_;
    int64_t position_ = 0;
    uint64_t fail_offset_ = 0;
    uint64_t fail_length_ = 0;
    int reads_ = 0;
    int fail_read_ = 0;
};

}  // namespace test_support
