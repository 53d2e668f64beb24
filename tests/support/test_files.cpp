/*
 * Serves reads from a string in limited pieces and collects writes up to a capacity; a set error
 * makes either do nothing.
 */
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstring>

namespace test_support {

ChunkedInput::ChunkedInput(std::string data, uint64_t chunk, uint64_t fail_at)
    : data_(std::move(data)), chunk_(chunk == 0 ? 1 : chunk), fail_at_(fail_at) {}

void ChunkedInput::Read(void* buffer, uint64_t count, uint64_t& read) {
    read = 0;
    if (error.Failed()) return;
    ++reads_;
    if (position_ >= fail_at_) {
        error = MakeFileError(kFileErrorRead,
                              COMMON_ERROR_SITE("tests/support/test_files", "Read", 17));
        return;
    }
    const uint64_t left = data_.size() - std::min<uint64_t>(position_, data_.size());
    // With 10 bytes, chunk 4 and fail_at 6, the reads give 4 bytes, 2 bytes, then the error. A
    // fail_at beyond the data is never reached, and the end shows as 0 bytes.
    const uint64_t n = std::min({count, chunk_, left, fail_at_ - position_});
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    read = n;
}

void RecordingOutput::Write(const void* buffer, uint64_t count, uint64_t& written) {
    written = 0;
    if (error.Failed()) return;
    ++writes_;
    const uint64_t n = std::min(count, capacity_ - std::min<uint64_t>(capacity_, data_.size()));
    data_.append(static_cast<const char*>(buffer), n);
    written = n;
}

}  // namespace test_support
