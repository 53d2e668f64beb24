/*
 * Serves reads from bytes in memory and fails a chosen one, picked by its number or by the range
 * it touches. Once an error is set, later reads return nothing and are not counted.
 */
#include "tests/support/faulty_file.h"

#include <algorithm>
#include <cstring>

namespace test_support {

void FaultyFile::Read(void* buffer, uint64_t count, uint64_t& read) {
    read = 0;
    if (error.Failed() || count == 0) return;
    ++reads_;
    const auto position = static_cast<uint64_t>(position_);
    // The ranges are half-open: with a failing range of 10 to 15, reading 0 to 10 passes and 8 to
    // 12 fails.
    if (reads_ == fail_read_ || (fail_length_ != 0 && position < fail_offset_ + fail_length_ &&
                                 fail_offset_ < position + count)) {
        error = MakeFileError(kFileErrorRead, COMMON_ERROR_SITE("faulty_file", "Read", 1));
        return;
    }
    if (position_ < 0 || position >= bytes_.size()) return;
    read = std::min<uint64_t>(count, bytes_.size() - position);
    std::memcpy(buffer, bytes_.data() + position, read);
    position_ += static_cast<int64_t>(read);
}

}  // namespace test_support
