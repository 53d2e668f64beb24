/*
 * Checks that CopyFile moves a stream chunk by chunk and tells its caller how that went. It calls
 * the progress sink once before the first read and again after each chunk, and looks at the cancel
 * state before it reads. A failed read or write ends the copy with false and one report to the
 * error sink; a cancelled copy also returns false but reports nothing. The error sink, progress
 * sink and cancel state may each be null. The sinks defined here store what they receive for later
 * checks.
 */
#include "processor/stream_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common/messages.h"
#include "tests/support/error_expect.h"
#include "tests/support/recording_sink.h"
#include "tests/support/test_files.h"

namespace Processor {
namespace {

using test_support::ChunkedInput;
using test_support::RecordingOutput;

std::u16string Text(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

struct Progress : CopyProgressSink {
    void OnProgress(const CopyProgress& progress) override { calls.push_back(progress); }
    std::vector<CopyProgress> calls;
};

struct Errors : CopyErrorSink {
    void OnCopyError(const CopyErrorReport& report) override { reports.push_back(report); }
    std::vector<CopyErrorReport> reports;
};

// i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern, so byte 0 is 0 and byte
// 256 is 1. Blocks that are swapped or written twice are thus likely to show up in the comparison.
std::string Bytes(size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

TEST(StreamCopyTest, CopiesInChunksAndReportsProgress) {
    struct Case {
        size_t size;
        uint64_t reads;    // including the read of 0 bytes at the end
        size_t callbacks;  // once before the copy, once per chunk
    };
    // One byte over a chunk takes three reads: the full chunk, the single byte and the read of 0
    // bytes that ends the loop. That makes two writes and three callbacks. An empty source still
    // gets its one read and the callback before the copy.
    const Case cases[] = {
        {0, 1, 1},
        {1, 2, 2},
        {kCopyChunkSize, 2, 2},
        {kCopyChunkSize + 1, 3, 3},
        {3 * kCopyChunkSize, 4, 4},
    };
    for (const Case& c : cases) {
        const std::string data = Bytes(c.size);
        ChunkedInput source(data);
        RecordingOutput destination;
        Progress progress;
        EXPECT_TRUE(CopyFile(destination, source, nullptr, &progress, nullptr)) << c.size;
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole data.
        EXPECT_TRUE(destination.data() == data) << c.size;
        EXPECT_EQ(source.reads(), c.reads) << c.size;
        // The final read of 0 bytes leads to no write.
        EXPECT_EQ(destination.writes(), c.reads - 1) << c.size;
        ASSERT_EQ(progress.calls.size(), c.callbacks) << c.size;
        for (const CopyProgress& p : progress.calls) {
            EXPECT_EQ(p.flags, CopyProgress::kTextValid);
            // The percentage stays 0 up to the last call and its flag is not set, so a sink can
            // rely on the text alone.
            EXPECT_EQ(p.percent, 0);
            EXPECT_TRUE(p.title.isEmpty());
            EXPECT_EQ(Text(p.text), u"File copying...");
        }
    }
}

TEST(StreamCopyTest, ReadAndWriteFailuresAreReportedOnce) {
    struct Case {
        const char* name;
        uint64_t fail_read_at;
        uint64_t capacity;
        uint32_t code;
        uint32_t message;
        const char16_t* description;
        size_t copied;
    };
    // Both faults strike 10 bytes into the second chunk, and UINT64_MAX turns the other fault off.
    // In the read case the 10 bytes that arrived before the failure are still written, so the
    // destination holds kCopyChunkSize + 10 bytes in both.
    const Case cases[] = {
        {"read", kCopyChunkSize + 10, UINT64_MAX, kCopyReadError, 1791, u"Failed to read the file.",
         kCopyChunkSize + 10},
        {"short write", UINT64_MAX, kCopyChunkSize + 10, kCopyWriteError, 1794,
         u"Failed to write to file.", kCopyChunkSize + 10},
    };
    for (const Case& c : cases) {
        ChunkedInput source(Bytes(3 * kCopyChunkSize), kCopyChunkSize, c.fail_read_at);
        RecordingOutput destination(c.capacity);
        Errors errors;
        EXPECT_FALSE(CopyFile(destination, source, &errors, nullptr, nullptr)) << c.name;
        EXPECT_EQ(destination.data().size(), c.copied) << c.name;
        // ASSERT, because the next line would index an empty vector if nothing had been reported.
        ASSERT_EQ(errors.reports.size(), 1u) << c.name;
        const CopyErrorReport& report = errors.reports[0];
        // Kind and value are the same for both failures; the error code, message and description
        // tell a read from a write.
        EXPECT_EQ(report.kind, 0);
        // The line number comes from the report itself, so it always matches and edits that move
        // code in CopyFile don't break the test.
        EXPECT_TRUE(test_support::ErrorIs(report.error, {c.code, c.message, "processor/stream_copy",
                                                         "CopyFile", report.error.GetHead()->line}))
            << c.name;
        EXPECT_EQ(Text(report.description), c.description) << c.name;
        EXPECT_EQ(Text(report.message), Common::GetMessageText(c.message)) << c.name;
        EXPECT_EQ(static_cast<uint32_t>(report.value), 0x80000031u);
        EXPECT_TRUE(report.extra[0].isEmpty() && report.extra[1].isEmpty());
        EXPECT_TRUE(report.fields.empty());
        // Without a sink the result alone tells.
        ChunkedInput again(Bytes(3 * kCopyChunkSize), kCopyChunkSize, c.fail_read_at);
        // A new source and destination are needed, since the first pair has been read and filled
        // up to the fault.
        RecordingOutput other(c.capacity);
        EXPECT_FALSE(CopyFile(other, again, nullptr, nullptr, nullptr)) << c.name;
    }
}

// The destination's sticky error fails the copy even when the write reported every byte.
TEST(StreamCopyTest, ADestinationErrorIsAWriteFailure) {
    ChunkedInput source(Bytes(10));
    test_support::RecordingSink destination;
    // The copy has 10 bytes to write, so it runs past this limit.
    destination.fail_after_bytes = 5;
    Errors errors;
    EXPECT_FALSE(CopyFile(destination, source, &errors, nullptr, nullptr));
    ASSERT_EQ(errors.reports.size(), 1u);
    EXPECT_EQ(errors.reports[0].error.GetCode(), kCopyWriteError);
}

TEST(StreamCopyTest, CancelStopsBeforeTheNextRead) {
    ChunkedInput source(Bytes(3 * kCopyChunkSize), kCopyChunkSize);
    RecordingOutput destination;
    CancelState cancel;
    cancel.SetState(2);  // only 1 means cancelled
    EXPECT_TRUE(CopyFile(destination, source, nullptr, nullptr, &cancel));

    ChunkedInput second(Bytes(3 * kCopyChunkSize), kCopyChunkSize);
    RecordingOutput nothing;
    Progress progress;
    Errors errors;
    // Set before the copy starts: the first callback is still made, but nothing is read. The empty
    // error list means that a caller has to look at its cancel state to tell a cancelled copy from
    // a failed one.
    cancel.SetState(1);
    EXPECT_FALSE(CopyFile(nothing, second, &errors, &progress, &cancel));
    EXPECT_EQ(second.reads(), 0u);
    EXPECT_TRUE(nothing.data().empty());
    EXPECT_EQ(progress.calls.size(), 1u);
    EXPECT_TRUE(errors.reports.empty());

    // Cancelled while copying: the chunks written so far stay.
    struct CancelAfterFirstChunk : CopyProgressSink {
        void OnProgress(const CopyProgress&) override {
            // Call 1 comes before the copy and call 2 after the first chunk, so the cancel is seen
            // before the second read and exactly one chunk remains in the destination.
            if (++calls == 2) state->SetState(1);
        }
        // Has no initial value; it must be set before the copy starts, because OnProgress uses it
        // unchecked.
        CancelState* state;
        int calls = 0;
    };
    CancelState during;
    CancelAfterFirstChunk trigger;
    trigger.state = &during;
    ChunkedInput third(Bytes(3 * kCopyChunkSize), kCopyChunkSize);
    RecordingOutput partial;
    EXPECT_FALSE(CopyFile(partial, third, nullptr, &trigger, &during));
    EXPECT_EQ(partial.data().size(), kCopyChunkSize);
}

}  // namespace
}  // namespace Processor
