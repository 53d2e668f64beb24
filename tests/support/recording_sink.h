// An output file for tests that keeps what it is given and can be told to fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/include/file/file.h"

namespace test_support {

class RecordingSink : public o_file {
public:
    // Takes every byte unless the sticky error is set; once `fail_after_bytes` (0: never) have
    // arrived, sets the sticky error 0x40003.
    void Write(const void* buffer, uint64_t count, uint64_t& written) override;
    // Counts the call; sets the sticky error `flush_error` when it is not 0.
    void Flush() override;

    std::string data;
    std::vector<uint64_t> write_sizes;
    int flushes = 0;
    uint64_t fail_after_bytes = 0;
    uint32_t flush_error = 0;
};

}  // namespace test_support
