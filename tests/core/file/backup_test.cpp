// The common backup streams from iterators that the POSIX directory never hands out, and their
// handling of sinks and streams that fail.
#include "core/file/backup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/backup_streams.h"
#include "tests/support/error_expect.h"
#include "tests/support/faulty_file.h"

namespace {

using test_support::ErrorIs;
using test_support::Le32;
using test_support::Le64;
using test_support::RecordingBackupSink;
using test_support::UnixRecord;

constexpr char kBackup[] = "core/file/backup";

// An iterator standing on one entry with the given attributes; the rest keep the defaults.
class FakeIterator : public i_dir::iterator {
public:
    void Next() override {}
    file_identifier* GetIdentifier() override { return nullptr; }
    const char16_t* GetName() override { return u"entry"; }
    uint64_t GetSize() override { return 0; }
    uint32_t GetKind() override { return kind; }
    int64_t GetModificationTime() override { return modified; }
    int64_t GetCreationTime() override { return created; }
    uint32_t GetDOSAttributes() override { return attributes; }
    uint32_t GetUnixMode() override { return mode; }

    uint32_t kind = kEntryFile;
    int64_t modified = 0;
    int64_t created = 0;
    uint32_t attributes = 0xFFFFFFFF;
    uint32_t mode = kUnixNotAvailable;
};

Common::Error Backup(i_file* file, i_dir::iterator* it, BackupSink* sink) {
    BackupRequest request{};
    request.code = kIoctlBackup;
    request.sink = sink;
    return CommonBackupFile(file, it, request);
}

TEST(CommonBackupFile, StreamsFollowWhatTheIteratorKnows) {
    struct Case {
        const char* what;
        uint32_t kind;
        int64_t modified;
        int64_t created;
        uint32_t attributes;
        uint32_t mode;
        std::vector<test_support::RecordedStream> streams;
    };
    constexpr uint32_t kNone = 0xFFFFFFFF;
    const Case cases[] = {
        {"attributes of the iterator, times",
         kEntryFile,
         7,
         0,
         0x21,
         kNone,
         {{1, {Le32(0x21)}}, {5, {Le64(7) + Le64(0)}}}},
        // The directory bit keeps the times out.
        {"directory bit", kEntryFile, 7, 0, 0x10, kNone, {{1, {Le32(0x10)}}}},
        {"creation time only",
         kEntryFile,
         0,
         9,
         kNone,
         kNone,
         {{1, {Le32(0)}}, {5, {Le64(0) + Le64(9)}}}},
        // No mode and a plain file: no Unix record.
        {"nothing known", kEntryFile, 0, 0, kNone, kNone, {{1, {Le32(0)}}}},
        // A link without a target still ends with its zero unit.
        {"link without target",
         kEntrySymLink,
         0,
         0,
         kNone,
         kNone,
         {{1, {Le32(0)}},
          {6,
           {UnixRecord(kEntrySymLink, kNone, kNone, kNone,
                       test_support::Le16(0) + test_support::Le16(0))}}}},
        {"alternate file kind with a mode",
         kUnixEntryFileAlternate,
         0,
         0,
         kNone,
         0100644,
         {{1, {Le32(0)}}, {6, {UnixRecord(kUnixEntryFileAlternate, kNone, kNone, 0100644)}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeIterator it;
        it.kind = c.kind;
        it.modified = c.modified;
        it.created = c.created;
        it.attributes = c.attributes;
        it.mode = c.mode;
        RecordingBackupSink sink;
        ASSERT_FALSE(Backup(nullptr, &it, &sink).Failed());
        ASSERT_EQ(sink.streams.size(), c.streams.size());
        for (size_t i = 0; i < c.streams.size(); ++i) {
            EXPECT_EQ(sink.streams[i].kind, c.streams[i].kind);
            EXPECT_EQ(sink.streams[i].chunks, c.streams[i].chunks);
        }
    }
}

TEST(CommonBackupFile, MissingIteratorOrSinkFails) {
    RecordingBackupSink sink;
    FakeIterator it;
    EXPECT_TRUE(ErrorIs(Backup(nullptr, nullptr, &sink),
                        {0x40007, 2251, kBackup, "CommonBackupFile", 112}));
    EXPECT_TRUE(
        ErrorIs(Backup(nullptr, &it, nullptr), {0x40003, 2302, kBackup, "CommonBackupFile", 116}));
}

// A sink whose streams fail or take their chunks, and which may refuse without saying why.
class TrickySink : public BackupSink {
public:
    BackupStream* BeginStream(int /*kind*/) override {
        if (refuse_silently) return nullptr;
        return new Stream(*this);
    }

    bool refuse_silently = false;
    bool take_chunks = false;
    int fail_at_chunk = 0;  // 1 = the first chunk
    int chunks = 0;

private:
    class Stream : public BackupStream {
    public:
        explicit Stream(TrickySink& sink) : sink_(sink) {}
        void Write(raw_data** chunk) override {
            if (++sink_.chunks == sink_.fail_at_chunk)
                error = MakeFileError(kFileErrorDiskFull, COMMON_ERROR_SITE("tricky", "Write", 1));
            if (sink_.take_chunks) {
                delete *chunk;
                *chunk = nullptr;
            }
        }

    private:
        TrickySink& sink_;
    };
};

TEST(CommonBackupFile, SinkAndStreamFailuresAreReturned) {
    FakeIterator it;
    it.modified = 5;
    TrickySink failing;
    failing.fail_at_chunk = 2;
    EXPECT_TRUE(ErrorIs(Backup(nullptr, &it, &failing), {0x40004, 2221, "tricky", "Write", 1}));
    EXPECT_EQ(failing.chunks, 2);

    // A stream that takes its chunks over is not given them twice.
    TrickySink taking;
    taking.take_chunks = true;
    EXPECT_FALSE(Backup(nullptr, &it, &taking).Failed());
    EXPECT_EQ(taking.chunks, 2);

    // A stream that cannot be begun fails the backup even when the sink gives no reason.
    TrickySink silent;
    silent.refuse_silently = true;
    EXPECT_TRUE(
        ErrorIs(Backup(nullptr, &it, &silent), {0x40003, 2302, kBackup, "BeginBackupStream", 60}));
}

TEST(BackupPlainStream, AReadErrorIsTakenFromTheFile) {
    test_support::FaultyFile file(std::string(40000, 'x'));
    file.FailReadsAt(20000, 1);
    FakeIterator it;
    RecordingBackupSink sink;
    const Common::Error result = Backup(&file, &it, &sink);
    EXPECT_TRUE(ErrorIs(result, {0x40001, 2257, "faulty_file", "Read", 1}));
    EXPECT_FALSE(file.error.Failed());
    EXPECT_EQ(sink.Find(kStreamData)->chunks.size(), 1u);
}

}  // namespace
