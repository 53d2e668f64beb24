/*
 * Collects written bytes in memory and raises sticky errors on request.
 */
#include "tests/support/recording_sink.h"

namespace test_support {

void RecordingSink::Write(const void* buffer, uint64_t count, uint64_t& written) {
    written = 0;
    if (error.Failed()) return;
    data.append(static_cast<const char*>(buffer), count);
    write_sizes.push_back(count);
    written = count;
    // The write that reaches the limit is still taken whole: with a limit of 10 and writes of 6
    // bytes, the second is kept and sets the error, and the third is refused.
    if (fail_after_bytes != 0 && data.size() >= fail_after_bytes)
        error = MakeFileError(kFileErrorWrite,
                              COMMON_ERROR_SITE("tests/support/recording_sink", "Write", 12));
}

void RecordingSink::Flush() {
    ++flushes;
    if (flush_error != 0)
        error = MakeFileError(flush_error,
                              COMMON_ERROR_SITE("tests/support/recording_sink", "Flush", 19));
}

}  // namespace test_support
