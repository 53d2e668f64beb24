// File objects for tests that need control over how bytes arrive or leave: an input that hands
// out a few bytes per read or fails at an offset, and an output that records its calls.
#pragma once

#include <cstdint>
#include <string>

#include "core/include/file/file.h"

namespace test_support {

class ChunkedInput : public si_file {
public:
    // Each read gives at most `chunk` bytes. Reads stop at `fail_at`, and a read from there on
    // sets the sticky error to 0x40001.
    explicit ChunkedInput(std::string data, uint64_t chunk = UINT64_MAX,
                          uint64_t fail_at = UINT64_MAX);

    void Read(void* buffer, uint64_t count, uint64_t& read) override;
    void Rewind() override { position_ = 0; }
    uint64_t Size() override { return data_.size(); }

    uint64_t position() const { return position_; }
    uint64_t reads() const { return reads_; }

private:
    std::string data_;
    uint64_t chunk_;
    uint64_t fail_at_;
    uint64_t position_ = 0;
    uint64_t reads_ = 0;
};

class RecordingOutput : public o_file {
public:
    // Accepts at most `capacity` bytes in all; later writes come back short without an error,
    // as a full disk does.
    explicit RecordingOutput(uint64_t capacity = UINT64_MAX) : capacity_(capacity) {}

    void Write(const void* buffer, uint64_t count, uint64_t& written) override;
    void Flush() override { ++flushes_; }

    const std::string& data() const { return data_; }
    uint64_t writes() const { return writes_; }
    uint64_t flushes() const { return flushes_; }

private:
    uint64_t capacity_;
    std::string data_;
    uint64_t writes_ = 0;
    uint64_t flushes_ = 0;
};

}  // namespace test_support
