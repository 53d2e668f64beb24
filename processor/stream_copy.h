// Processor::CopyFile: copies what an input file object yields into an output file object in
// chunks, with optional progress reports, cancellation and an error report. It stays separate
// from the core's SimpleCopyFile, which reports through its result alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "core/common/error.h"
#include "core/include/file/file.h"
#include "processor/string.h"

namespace Processor {

constexpr uint32_t kCopyChunkSize = 102400;
constexpr uint32_t kCopyReadError = 0x1006F;
constexpr uint32_t kCopyWriteError = 0x10070;

// Handed to the progress sink before the copy and after each chunk.
struct CopyProgress {
    enum Flags : int32_t { kTextValid = 1 };
    int32_t flags = 0;
    int32_t percent = 0;  // not set: the copy does not know the total size
    String title;         // stays empty
    String text;          // "File copying..."
};

// Handed to the error sink once when a read or a write fails.
struct CopyErrorReport {
    int32_t kind = 0;
    Common::Error error;  // the code and the detailed message
    String description;   // the short description
    String message;       // the detailed message
    int32_t value = 0;
    String extra[2];  // stay empty
    std::map<std::string, String> fields;
};

class CopyProgressSink {
public:
    virtual void OnProgress(const CopyProgress& progress) = 0;

protected:
    ~CopyProgressSink() = default;
};

class CopyErrorSink {
public:
    virtual void OnCopyError(const CopyErrorReport& report) = 0;

protected:
    ~CopyErrorSink() = default;
};

class CopyCancel {
public:
    virtual bool IsCancelled() const = 0;

protected:
    ~CopyCancel() = default;
};

// The library's standard cancel object: cancelled while its state word is 1.
class CancelState : public CopyCancel {
public:
    void SetState(int64_t state) noexcept { state_.store(state, std::memory_order_release); }
    bool IsCancelled() const override { return state_.load(std::memory_order_acquire) == 1; }

private:
    std::atomic<int64_t> state_{0};
};

// True when the whole source was copied; false when cancelled (checked before each chunk) or
// when a read or write failed, which goes to `errorSink` when it is given. Whatever was written
// stays in the destination. Any sink and `cancel` may be null.
bool CopyFile(o_file& destination, i_file& source, CopyErrorSink* errorSink,
              CopyProgressSink* progressSink, const CopyCancel* cancel);

}  // namespace Processor
