/*
 * Moves data between this process and a child over descriptors. For output, SetStdOutput and
 * SetStdError each build a pump that owns its descriptor and shares a sink; StartPumpThreads then
 * gives each pump a thread that copies until the stream ends, and the destructor waits for those
 * threads. Pump failures are only traced, whereas writing towards the child reports through the
 * sticky error of InputCommunicationLogic and keeps SIGPIPE from reaching the process.
 */
#include "enterprise/common/child_process/communication_posix.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/common/messages.h"
#include "enterprise/common/child_process/child_process_errors.h"
#include "logging/include/trace.h"

namespace ChildProcess {

namespace {

constexpr char kSourceFile[] = "enterprise/common/child_process/communication_posix";
constexpr int32_t kTraceLevel = 4;
constexpr size_t kPumpBufferSize = 4096;

Common::Error MakeCommunicationError(const Common::ErrorSite& site) {
    return Common::Error(kErrorCommunication, Common::GetMessageText(kMessageCommunication), site);
}

// Takes the sink's error off it and traces it as the cause of a pump failure; false when the
// sink had none.
bool TraceSinkError(o_file& sink, bool report_not_supported, const Common::ErrorSite& site) {
    if (!sink.error.Failed()) return false;
    const Common::Error cause = sink.TakeError();
    // The flag silences the trace alone: the error is already off the sink, and the result is
    // still true.
    if (report_not_supported || cause.GetCode() != kFileErrorNotSupported)
        Logging::TraceError(kTraceLevel, MakeCommunicationError(site).SetCause(cause));
    return true;
}

}  // namespace

OutputCommunicationLogic::OutputCommunicationLogic(int descriptor, std::shared_ptr<o_file> sink)
    : descriptor_(descriptor), sink_(std::move(sink)) {}

OutputCommunicationLogic::~OutputCommunicationLogic() {
    if (descriptor_ != -1) close(descriptor_);
}

void OutputCommunicationLogic::Communicate() {
    const std::unique_ptr<char[]> buffer(new char[kPumpBufferSize]);
    bool end = false;
    while (!end) {
        const ssize_t count = read(descriptor_, buffer.get(), kPumpBufferSize);
        if (count > 0) {
            uint64_t written = 0;  // a sink that takes less loses the rest
            sink_->Write(buffer.get(), static_cast<uint64_t>(count), written);
        } else if (count == 0) {
            end = true;
        } else {
            // Saved at once, since building the error may change errno.
            const int error_number = errno;
            Logging::TraceError(kTraceLevel, MakeCommunicationError(
                                                 COMMON_ERROR_SITE(kSourceFile, "Communicate", 58))
                                                 .AddPosixError(error_number));
            end = true;
        }
        if (TraceSinkError(*sink_, true, COMMON_ERROR_SITE(kSourceFile, "Communicate", 64))) {
            // Without further reading the child would block on a full pipe. After the end of the
            // stream or a read error there is nothing left to drain.
            if (!end) Drain(buffer.get(), kPumpBufferSize);
            return;
        }
    }
    // Also reached after a read error, so that what did arrive gets flushed. A sink that does not
    // support flushing is not traced.
    sink_->Flush();
    TraceSinkError(*sink_, false, COMMON_ERROR_SITE(kSourceFile, "Communicate", 71));
}

void OutputCommunicationLogic::Drain(char* buffer, size_t size) {
    while (read(descriptor_, buffer, size) > 0) {
    }
}

// The threads reach the pumps through `this`, so both must finish before anything is freed. The
// wait lasts until each pump has met the end of its stream or a read error.
CommunicationLogic::~CommunicationLogic() {
    if (output_thread_) output_thread_->Wait();
    if (error_thread_) error_thread_->Wait();
    error_thread_.reset();
    output_thread_.reset();
    error_.reset();
    output_.reset();
}

// Owns the descriptor from the call on: when the allocation fails there is no pump to close it, so
// it is closed here.
std::unique_ptr<OutputCommunicationLogic> CommunicationLogic::MakePump(
    int descriptor, std::shared_ptr<o_file> sink) {
    try {
        return std::make_unique<OutputCommunicationLogic>(descriptor, std::move(sink));
    } catch (...) {
        close(descriptor);
        throw;
    }
}

void CommunicationLogic::SetStdOutput(int descriptor, std::shared_ptr<o_file> sink) {
    output_ = MakePump(descriptor, std::move(sink));
}

void CommunicationLogic::SetStdError(int descriptor, std::shared_ptr<o_file> sink) {
    error_ = MakePump(descriptor, std::move(sink));
}

int32_t CommunicationLogic::PumpStdOutput(void* logic) {
    static_cast<CommunicationLogic*>(logic)->output_->Communicate();
    return 0;
}

int32_t CommunicationLogic::PumpStdError(void* logic) {
    static_cast<CommunicationLogic*>(logic)->error_->Communicate();
    return 0;
}

// Only pumps that are already set get a thread, so SetStdOutput and SetStdError have to come
// first. Setting one afterwards would destroy a pump its thread is using.
void CommunicationLogic::StartPumpThreads() {
    if (output_) output_thread_ = std::make_unique<Common::Thread>(PumpStdOutput, this);
    if (error_) error_thread_ = std::make_unique<Common::Thread>(PumpStdError, this);
}

InputCommunicationLogic::InputCommunicationLogic(int descriptor) : descriptor_(descriptor) {}

InputCommunicationLogic::~InputCommunicationLogic() {
    if (descriptor_ != -1) close(descriptor_);
}

// Makes a single write call, so `written` may be less than `count` without an error. Once an error
// is set, further calls write nothing until it is taken off.
void InputCommunicationLogic::Write(const void* buffer, uint64_t count, uint64_t& written) {
    written = 0;
    if (error.Failed()) return;
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // A SIGPIPE pending already (blocked by the caller) is not ours to discard.
    sigset_t pending;
    sigpending(&pending);
    // Sampled before the write, which may itself raise the signal.
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    // Blocks SIGPIPE for this thread alone, as its default action would end the process.
    // pthread_sigmask returns the error number instead of setting errno.
    int result = pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    if (result != 0) {
        error = MakeCommunicationError(COMMON_ERROR_SITE(kSourceFile, "Write", 127))
                    .AddPosixError(result);
        return;
    }
    const ssize_t count_written = write(descriptor_, buffer, count);
    // Kept because sigtimedwait below overwrites errno.
    const int error_number = errno;
    // A reader that closes raises SIGPIPE for this thread, also when part of the write got
    // through and the count is positive; take it before the mask comes back.
    if (!was_pending) {
        // A zero timeout only polls: the loop ends once the signal is taken or none is pending
        // (EAGAIN), and repeats on EINTR.
        const timespec no_wait = {0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    if (count_written >= 0) {
        written = static_cast<uint64_t>(count_written);
    } else if (error_number == EPIPE) {
        error = MakeFileError(kFileErrorPipeClosed, COMMON_ERROR_SITE(kSourceFile, "Write", 134));
    } else {
        error = MakeCommunicationError(COMMON_ERROR_SITE(kSourceFile, "Write", 142))
                    .AddPosixError(error_number);
    }
    result = pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // A failure to restore the mask does not replace an error of the write itself.
    if (result != 0 && !error.Failed()) {
        error = MakeCommunicationError(COMMON_ERROR_SITE(kSourceFile, "Write", 147))
                    .AddPosixError(result);
    }
}

}  // namespace ChildProcess
