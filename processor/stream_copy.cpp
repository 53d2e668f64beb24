/*
 * Copies from one file object to another through a single buffer, reading and writing in turn
 * until a read yields nothing. CopyChunks only says how the loop ended; CopyFile turns a failure
 * into an error report and the outcome into its result. Cancellation gives false without a report.
 */
#include "processor/stream_copy.h"

#include <memory>

#include "core/common/messages.h"
#include "processor/format/message_format.h"
#include "processor/variant.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/stream_copy";
constexpr uint32_t kCopyingMessage = 3616;
constexpr int32_t kReportValue = static_cast<int32_t>(0x80000031u);

enum Outcome { kCopied, kCancelled, kReadFailed, kWriteFailed };

struct Failure {
    uint32_t code;
    uint32_t message;      // detailed
    uint32_t description;  // short
};

// If reads fill the buffer, a source of 250000 bytes takes chunks of 102400, 102400 and 45200,
// then a read of 0 ends the loop. The sink hears of three chunks, besides the call made before the
// copy.
Outcome CopyChunks(o_file& destination, i_file& source, CopyProgressSink* progressSink,
                   const CopyCancel* cancel, const CopyProgress& progress) {
    const auto buffer = std::make_unique<unsigned char[]>(kCopyChunkSize);
    for (;;) {
        if (cancel != nullptr && cancel->IsCancelled()) return kCancelled;
        uint64_t read = 0;
        source.Read(buffer.get(), kCopyChunkSize, read);
        // Tested before the zero check, since a failed read that delivered nothing would otherwise
        // pass for the end of the source.
        if (source.error.Failed()) return kReadFailed;
        if (read == 0) return kCopied;
        uint64_t written = 0;
        destination.Write(buffer.get(), read, written);
        // A short write counts as a failure even when the file object has set no error.
        if (written < read || destination.error.Failed()) return kWriteFailed;
        if (progressSink != nullptr) progressSink->OnProgress(progress);
    }
}

void Report(CopyErrorSink& sink, const Failure& failure, const Common::ErrorSite& site) {
    CopyErrorReport report;
    const char16_t* message = Common::GetMessageText(failure.message);
    report.error = Common::Error(failure.code, message, site);
    // The single argument for the description's message format; the detailed message is used
    // unformatted.
    const Variant argument = Variant::FromLong(0);
    CreateMessageFormat()->Format(
        report.description, String(Common::GetMessageText(failure.description)), &argument, 1);
    report.message = String(message);
    report.value = kReportValue;
    sink.OnCopyError(report);
}

}  // namespace

bool CopyFile(o_file& destination, i_file& source, CopyErrorSink* errorSink,
              CopyProgressSink* progressSink, const CopyCancel* cancel) {
    CopyProgress progress;
    progress.flags = CopyProgress::kTextValid;
    progress.text = String(Common::GetMessageText(kCopyingMessage));
    if (progressSink != nullptr) progressSink->OnProgress(progress);
    const Outcome outcome = CopyChunks(destination, source, progressSink, cancel, progress);
    // Failures are told apart only for the report; without an error sink the caller just gets
    // false.
    if (errorSink != nullptr && outcome == kReadFailed) {
        Report(*errorSink, {kCopyReadError, 1791, 1793},
               COMMON_ERROR_SITE(kSourceFile, "CopyFile", 96));
    } else if (errorSink != nullptr && outcome == kWriteFailed) {
        Report(*errorSink, {kCopyWriteError, 1794, 1796},
               COMMON_ERROR_SITE(kSourceFile, "CopyFile", 104));
    }
    return outcome == kCopied;
}

}  // namespace Processor
