/*
 * Checks the inline Read and Write helpers, the defaults of the file interfaces and the message
 * number that belongs to each error code. A memory file is the ordinary target, LimitedSink runs
 * out of room, and SeekRecorder logs how a default moves the position. The sticky `error` member
 * ties the tests together: the first failure stays in it and holds back later reads and writes
 * until TakeError clears it. A test that wants to go on after a failure therefore has to take or
 * replace the error first.
 */
#include "core/include/file/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/common/messages.h"
#include "core/file/memfile.h"
#include "tests/support/error_expect.h"

namespace {

using test_support::ErrorIs;

constexpr char kHeader[] = "core/include/file/file";

// An output file that takes at most `capacity` bytes in all, as a full disk does.
class LimitedSink : public o_file {
public:
    explicit LimitedSink(size_t capacity) : capacity_(capacity) {}
    void Write(const void* buffer, uint64_t count, uint64_t& written) override {
        // Set before the error check, so a refused write reports 0 bytes and not whatever the
        // caller's variable held.
        written = 0;
        if (error.Failed()) return;
        // `bytes` never grows past the capacity, so the subtraction can't wrap. With a capacity of
        // 4, writing 6 bytes stores min(6, 4 - 0) = 4, and a further write stores 0. The short
        // count sets no error here; turning it into one is left to the inline Write.
        const size_t n = std::min<uint64_t>(count, capacity_ - bytes.size());
        bytes.append(static_cast<const char*>(buffer), n);
        written = n;
    }
    std::string bytes;

private:
    size_t capacity_;
};

// A random-access file that records the positioning calls made of it.
class SeekRecorder : public ri_file {
public:
    void Read(void*, uint64_t, uint64_t& read) override { read = 0; }
    uint64_t Seek(int64_t position) override {
        calls.push_back("Seek " + std::to_string(position));
        return position_ = position;
    }
    uint64_t Skip(int64_t distance) override {
        calls.push_back("Skip " + std::to_string(distance));
        return position_ += distance;
    }
    uint64_t SeekEnd(int64_t distance) override {
        calls.push_back("SeekEnd " + std::to_string(distance));
        // Acts as a file of 1000 bytes but leaves `position_` alone, so the log has to show that
        // the caller seeks back.
        return 1000 + distance;
    }
    std::vector<std::string> calls;
    // Neither 0 nor 1000, so a later "Seek 37" can come only from a position that was asked for
    // and remembered.
    int64_t position_ = 37;
};

TEST(FileInterfaceTest, InlineReadTurnsAShortReadIntoEndOfFile) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    ASSERT_TRUE(Write(*file, "abcdef", 6));
    file->Seek(2);
    // Zero-filled, so the four bytes that arrive form a terminated string for the comparison.
    char buffer[8] = {};
    // Four of the six bytes are left after offset 2. The helper stores them but returns false,
    // because it counts anything less than the full 8 as end of file.
    EXPECT_FALSE(Read(*file, buffer, 8));
    EXPECT_STREQ(buffer, "cdef");
    EXPECT_TRUE(ErrorIs(file->error, {kFileErrorEndOfFile, 2226, kHeader, "Read", 27}));

    // The slot itself accepts the short count.
    (void)file->TakeError();
    file->Seek(2);
    // A value the call can't produce, so the 4 below must have been stored by Read.
    uint64_t read = 99;
    file->Read(buffer, 8, read);
    EXPECT_EQ(read, 4u);
    EXPECT_FALSE(file->error.Failed());
    file->Seek(0);
    // Reading exactly to the end is no failure: 6 bytes were asked for and 6 arrive.
    EXPECT_TRUE(Read(*file, buffer, 6));
}

TEST(FileInterfaceTest, InlineReadKeepsTheFilesOwnError) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    file->error = MakeFileError(kFileErrorRead, COMMON_ERROR_SITE("test", "Own", 5));
    char buffer[4];
    // Nothing is read, yet the helper must not put its own end-of-file error over the one already
    // there.
    EXPECT_FALSE(Read(*file, buffer, 4));
    EXPECT_TRUE(ErrorIs(file->error, {kFileErrorRead, 2257, "test", "Own", 5}));
}

TEST(FileInterfaceTest, InlineWriteReportsAFullDiskAndKeepsWhatFitted) {
    LimitedSink sink(4);
    EXPECT_FALSE(Write(sink, "abcdef", 6));
    EXPECT_EQ(sink.bytes, "abcd");
    EXPECT_TRUE(ErrorIs(sink.error, {kFileErrorDiskFull, 2221, kHeader, "Write", 41}));
    // The sticky error stops the next write.
    EXPECT_FALSE(Write(sink, "", 0));
    (void)sink.TakeError();
    // Zero bytes succeed even on a full sink, since 0 of 0 is not a short count. The same write
    // failed above because of the sticky error alone.
    EXPECT_TRUE(Write(sink, "", 0));
}

TEST(FileInterfaceTest, StickyErrorStopsFileOperationsUntilTaken) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    ASSERT_TRUE(Write(*file, "xyz", 3));
    // Used as an easy way to a pending error, since the memory file keeps the unsupported default
    // for locks.
    file->LockShared(0, 1, false);
    ASSERT_TRUE(file->error.Failed());
    // The address is kept because comparing codes would not be enough: the lock calls below could
    // raise an equal error of their own.
    const Common::ErrorInfo* head = file->error.GetHead();

    // Set to 5 before the write and again before the read, to show that a refused call still
    // stores 0.
    uint64_t n = 5;
    file->Write("more", 4, n);
    EXPECT_EQ(n, 0u);
    file->Seek(0);
    n = 5;
    char buffer[3];
    file->Read(buffer, 3, n);
    EXPECT_EQ(n, 0u);
    file->Truncate(0);
    file->Flush();
    file->LockExclusive(0, 0, true);
    file->Unlock(0, 0);
    // Neither the refused Write nor the refused Truncate changed the three bytes.
    EXPECT_EQ(file->Size(), 3u);
    EXPECT_EQ(file->error.GetHead(), head) << "no operation replaced the first error";

    const Common::Error taken = file->TakeError();
    // Taking the error hands over the same object and leaves the file with none, which lets
    // operations run again.
    EXPECT_EQ(taken.GetHead(), head);
    EXPECT_EQ(file->error.GetHead(), nullptr);
    // No seek follows TakeError, so the full three bytes depend on the position being 0, which the
    // Seek(0) made under the pending error asked for.
    file->Read(buffer, 3, n);
    EXPECT_EQ(n, 3u);
}

TEST(FileInterfaceTest, LockDefaultsReportNotSupportedOnlyOverAClearError) {
    struct Case {
        const char* function;
        int32_t line;
        void (*call)(Common::MemoryFile&);
    };
    const Case cases[] = {
        {"LockShared", 94, [](Common::MemoryFile& f) { f.LockShared(0, 1, true); }},
        {"LockExclusive", 105, [](Common::MemoryFile& f) { f.LockExclusive(0, 0, false); }},
        {"Unlock", 79, [](Common::MemoryFile& f) { f.Unlock(3, 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
        c.call(*file);
        EXPECT_TRUE(
            ErrorIs(file->error, {kFileErrorNotSupported, 2275, kHeader, c.function, c.line}));
        // Replaces the error of the first call with a foreign one. The second call must leave that
        // in place, unlike the directory defaults, which overwrite what they find.
        file->error = MakeFileError(kFileErrorRead, COMMON_ERROR_SITE("test", "Earlier", 1));
        c.call(*file);
        EXPECT_TRUE(ErrorIs(file->error, {kFileErrorRead, 2257, "test", "Earlier", 1}));
    }
}

TEST(FileInterfaceTest, UnknownIoctlIsNotSupportedAndAnErrorAnswersWithItsCode) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    IoctlRequest request{MakeIoctlCode('X', 'Y', 'Z', 'W')};
    EXPECT_EQ(file->IOCTL(&request), 0u);
    EXPECT_TRUE(
        ErrorIs(file->error, {kFileErrorNotSupported, 2275, "core/file/file_object", "IOCTL", 28}));
    const Common::ErrorInfo* head = file->error.GetHead();
    // With an error pending the return value is that error's code, whereas the first, failing call
    // returned 0. The return value alone thus doesn't show that a request failed.
    EXPECT_EQ(file->IOCTL(&request), kFileErrorNotSupported);
    EXPECT_EQ(file->error.GetHead(), head);
}

TEST(FileInterfaceTest, IoctlCodesPutTheFirstLetterLowest) {
    EXPECT_EQ(kIoctlGetFileFlags, 0x4C465547u);
    // 'S' is 0x53 and lands in the low byte, 'A' 0x41 and 'M' 0x4D follow, and 'I' 0x49 ends up in
    // the high byte.
    EXPECT_EQ(MakeIoctlCode('S', 'A', 'M', 'I'), 0x494D4153u);
}

TEST(FileInterfaceTest, RandomAccessDefaultsMeasureAndRewindThroughSeeks) {
    SeekRecorder file;
    EXPECT_EQ(file.Size(), 1000u);
    // The order matters: Skip 0 returns the current position, 37, before SeekEnd 0 returns the
    // size, 1000, and Seek 37 puts the position back.
    EXPECT_EQ(file.calls, (std::vector<std::string>{"Skip 0", "SeekEnd 0", "Seek 37"}));
    file.calls.clear();
    file.Rewind();
    EXPECT_EQ(file.calls, (std::vector<std::string>{"Seek 0"}));
}

TEST(FileInterfaceTest, EveryCodeCarriesTheMessageOfItsSites) {
    struct Case {
        uint32_t code;
        uint32_t message;
    };
    // The number follows from the code, as MakeFileError receives nothing else but the site. Some
    // codes, such as kFileErrorBusy and kFileErrorTimedOut, carry 0.
    const Case cases[] = {
        {kFileErrorRead, 2257},      {kFileErrorEndOfFile, 2226},    {kFileErrorWrite, 2302},
        {kFileErrorDiskFull, 2221},  {kFileErrorSeek, 2266},         {kFileErrorNoMemory, 2252},
        {kFileErrorOpen, 2251},      {kFileErrorDelete, 2262},       {kFileErrorRename, 2263},
        {kFileErrorCreate, 2217},    {kFileErrorNotReady, 2249},     {kFileErrorReadOnly, 2256},
        {kFileErrorCorrupted, 2216}, {kFileErrorNotSupported, 2275}, {kFileErrorCanceled, 2209},
        {kFileErrorBusy, 0},         {kFileErrorNotFound, 2247},     {kFileErrorNotLastVolume, 0},
        {kFileErrorExists, 2202},    {kFileErrorAccessDenied, 2201}, {kFileErrorDisconnected, 2241},
        {kFileErrorTimedOut, 0},     {kFileErrorLock, 2239},         {kFileErrorBackup, 0},
        {kFileErrorRestore, 0},      {kFileErrorSecurity, 2265},     {kFileErrorPipeClosed, 2207},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Common::Error e = MakeFileError(c.code, COMMON_ERROR_SITE("site", "F", 3));
        EXPECT_TRUE(ErrorIs(e, {c.code, c.message, "site", "F", 3}));
    }
}

}  // namespace
