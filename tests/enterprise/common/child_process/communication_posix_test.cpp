#include "enterprise/common/child_process/communication_posix.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "enterprise/common/child_process/child_process_errors.h"
#include "tests/enterprise/common/child_process/child_test_util.h"
#include "tests/support/process_runner.h"
#include "tests/support/recording_sink.h"

namespace ChildProcess {
namespace {

using test_support::RecordingSink;

std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 % 256);
    return data;
}

// Writes all of `data`, then closes the descriptor.
void WriteAndClose(int descriptor, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(descriptor, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(descriptor);
}

// Feeds `data` into a pipe from a thread of its own while a pump reads it into `sink`.
void Pump(const std::string& data, const std::shared_ptr<RecordingSink>& sink) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] { WriteAndClose(ends[1], data); });
    {
        CommunicationLogic logic;
        logic.SetStdOutput(ends[0], sink);
        logic.StartPumpThreads();
    }  // joins the pump
    writer.join();
}

bool SigpipePending() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

TEST(OutputCommunicationLogicTest, HandsEverythingToTheSinkInPiecesThenFlushesOnce) {
    for (const size_t size : {size_t{0}, size_t{10000}}) {
        SCOPED_TRACE(size);
        auto sink = std::make_shared<RecordingSink>();
        const std::string data = Pattern(size);
        Pump(data, sink);
        EXPECT_EQ(sink->data, data);
        for (const uint64_t piece : sink->write_sizes) EXPECT_LE(piece, 4096u);
        if (size == 0) {
            EXPECT_TRUE(sink->write_sizes.empty());
        }
        EXPECT_EQ(sink->flushes, 1);
        EXPECT_EQ(sink.use_count(), 1) << "the pump released its reference";
    }
}

TEST(OutputCommunicationLogicTest, AFailingFlushIsTakenOffTheSink) {
    for (const uint32_t code : {kFileErrorNotSupported, kFileErrorWrite}) {
        auto sink = std::make_shared<RecordingSink>();
        sink->flush_error = code;
        Pump("abc", sink);
        EXPECT_EQ(sink->data, "abc");
        EXPECT_EQ(sink->flushes, 1);
        EXPECT_FALSE(sink->error.Failed());
    }
}

TEST(OutputCommunicationLogicTest, ASinkThatFailsStopsTheWritesButThePipeIsStillDrained) {
    auto sink = std::make_shared<RecordingSink>();
    sink->fail_after_bytes = 1;
    // Far more than a pipe holds: the writer only finishes because the pump keeps reading.
    const std::string data = Pattern(1 << 20);
    Pump(data, sink);
    ASSERT_EQ(sink->write_sizes.size(), 1u);
    EXPECT_EQ(sink->data, data.substr(0, sink->write_sizes[0]));
    EXPECT_EQ(sink->flushes, 0);
    EXPECT_FALSE(sink->error.Failed()) << "the pump took the error off the sink";
}

TEST(CommunicationLogicTest, PumpsBothStreamsOnTheirOwnThreads) {
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    auto out_sink = std::make_shared<RecordingSink>();
    auto err_sink = std::make_shared<RecordingSink>();
    const std::string error_data = Pattern(1 << 20);
    {
        CommunicationLogic logic;
        logic.SetStdOutput(out[0], out_sink);
        logic.SetStdError(err[0], err_sink);
        logic.StartPumpThreads();
        // More than a pipe holds goes to standard error while standard output stays open: the
        // writer only gets through when the error pump runs by itself.
        std::promise<void> written;
        std::thread writer([&] {
            WriteAndClose(err[1], error_data);
            written.set_value();
        });
        EXPECT_EQ(written.get_future().wait_for(std::chrono::seconds(20)),
                  std::future_status::ready);
        ASSERT_EQ(write(out[1], "out", 3), 3);
        close(out[1]);
        writer.join();
    }
    EXPECT_EQ(out_sink->data, "out");
    EXPECT_EQ(err_sink->data, error_data);
    EXPECT_EQ(out_sink->flushes, 1);
    EXPECT_EQ(err_sink->flushes, 1);
}

TEST(InputCommunicationLogicTest, WritesIntoThePipeAndClosingGivesEndOfFile) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    auto input = std::make_unique<InputCommunicationLogic>(ends[1]);
    uint64_t written = 99;
    input->Write("hello", 5, written);
    EXPECT_EQ(written, 5u);
    EXPECT_FALSE(input->error.Failed());
    input.reset();
    char buffer[16];
    EXPECT_EQ(read(ends[0], buffer, sizeof buffer), 5);
    EXPECT_EQ(read(ends[0], buffer, sizeof buffer), 0);
    close(ends[0]);
}

TEST(InputCommunicationLogicTest, AClosedReaderGivesPipeClosedAndNoSigpipe) {
    for (const bool blocked_by_caller : {false, true}) {
        SCOPED_TRACE(blocked_by_caller);
        sigset_t sigpipe, previous;
        sigemptyset(&sigpipe);
        sigaddset(&sigpipe, SIGPIPE);
        pthread_sigmask(blocked_by_caller ? SIG_BLOCK : SIG_UNBLOCK, &sigpipe, &previous);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        InputCommunicationLogic input(ends[1]);
        uint64_t written = 99;
        input.Write("x", 1, written);  // the default action of SIGPIPE would end this test
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(input.error.GetCode(), kFileErrorPipeClosed);
        EXPECT_EQ(input.error.GetText(), u"The reading end of a pipe is closed.");
        EXPECT_EQ(child_test::PosixCause(input.error), -1);
        EXPECT_FALSE(SigpipePending());
        sigset_t now;
        pthread_sigmask(SIG_SETMASK, nullptr, &now);
        EXPECT_EQ(sigismember(&now, SIGPIPE) == 1, blocked_by_caller) << "the mask is restored";

        const Common::ErrorInfo* first = input.error.GetHead();
        input.Write("x", 1, written);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(input.error.GetHead(), first) << "a set error makes Write do nothing";
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
}

// A reader that takes part of a write larger than the pipe and then closes: the write returns
// the part that got through, and the kernel raises SIGPIPE all the same. Each case runs in a
// child, which that signal would kill.
TEST(InputCommunicationLogicTest, AReaderThatClosesDuringAWriteCostsNoSigpipe) {
    enum Caller { kUnblocked, kBlocked, kBlockedAndPending };
    for (const Caller caller : {kUnblocked, kBlocked, kBlockedAndPending}) {
        SCOPED_TRACE(caller);
        const test_support::RunResult result = test_support::RunInChild([caller] {
            sigset_t sigpipe;
            sigemptyset(&sigpipe);
            sigaddset(&sigpipe, SIGPIPE);
            pthread_sigmask(caller == kUnblocked ? SIG_UNBLOCK : SIG_BLOCK, &sigpipe, nullptr);
            if (caller == kBlockedAndPending) pthread_kill(pthread_self(), SIGPIPE);
            int ends[2];
            if (pipe(ends) != 0) return 10;
            std::thread reader([read_end = ends[0]] {
                char part[4096];
                static_cast<void>(read(read_end, part, sizeof part));
                close(read_end);
            });
            InputCommunicationLogic input(ends[1]);
            const std::string data = Pattern(1 << 20);  // far more than a pipe holds
            uint64_t written = 0;
            input.Write(data.data(), data.size(), written);
            reader.join();
            if (written == 0 || written >= data.size()) return 11;
            if (input.error.Failed()) return 12;
            if (SigpipePending() != (caller == kBlockedAndPending)) return 13;
            sigset_t now;
            pthread_sigmask(SIG_SETMASK, nullptr, &now);
            if ((sigismember(&now, SIGPIPE) == 1) != (caller != kUnblocked)) return 14;
            input.Write(data.data(), data.size(), written);
            if (written != 0 || input.error.GetCode() != kFileErrorPipeClosed) return 15;
            if (SigpipePending() != (caller == kBlockedAndPending)) return 16;
            return 0;
        });
        EXPECT_EQ(result.signal, 0) << "killed by signal " << result.signal;
        // 11: not a partial write; 12: an error for it; 13, 16: a SIGPIPE taken or left wrongly;
        // 14: the mask not restored; 15: the next write not refused as a closed pipe.
        EXPECT_EQ(result.exit_code, 0) << result.err;
    }
}

TEST(InputCommunicationLogicTest, OtherWriteFailuresCarryTheirErrno) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[1]);
    InputCommunicationLogic input(ends[0]);  // a read end cannot be written
    uint64_t written = 99;
    input.Write("x", 1, written);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(input.error.GetCode(), kErrorCommunication);
    EXPECT_EQ(child_test::PosixCause(input.error), EBADF);
}

}  // namespace
}  // namespace ChildProcess
