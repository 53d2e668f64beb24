/*
 * Feeds scripted backup streams into a directory's restore request and compares the item that
 * results with what the streams describe. The fixture passes a list of pieces, each a stream kind
 * and its bytes, to IOCTL under the fixed name "item" and returns the error that the directory
 * holds afterwards. The tests then examine the item with system calls such as lstat and readlink,
 * not through the directory object. Since each restore uses the same name, a test with several
 * restores has to remove the item in between or count on it being there. Failures are compared
 * down to the function and place that raised them, so moving code in the restore sources changes
 * the expected values.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/file/backup.h"
#include "tests/support/assert_capture.h"
#include "tests/support/backup_streams.h"
#include "tests/support/error_expect.h"
#include "tests/support/faulty_file.h"
#include "tests/support/memory_zip.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::AssertCapture;
using test_support::AssertReport;
using test_support::ChainHasCode;
using test_support::ErrorIs;
using test_support::Le32;
using test_support::Le64;
using test_support::LinkTail;
using test_support::MemoryRestoreSource;
using test_support::OpenRealDir;
using test_support::ScriptedCallback;
using test_support::SparseBlock;
using test_support::TempDir;
using test_support::UnixRecord;
using test_support::WinntRecord;
using test_support::XattrRecord;
using Pieces = std::vector<MemoryRestoreSource::Piece>;

// Source names as they appear in errors and assertion reports, without a file extension.
constexpr char kBackup[] = "core/file/backup";
constexpr char kPosixBackup[] = "core/file/unix/posix_backup";
constexpr char kFileHeader[] = "core/include/file/file";

std::string Attributes(uint32_t bits) { return Le32(bits); }
// Two 64-bit little-endian values in milliseconds since 1970, the write time first. A zero stands
// for a time that is missing.
std::string Times(uint64_t last_write, uint64_t creation = 0) {
    return Le64(last_write) + Le64(creation);
}

class PosixRestoreTest : public ::testing::Test {
protected:
    Common::Error Restore(Pieces pieces, BackupCallback* callback = nullptr, uint32_t flags = 0) {
        // The source lives on this stack frame, which is enough because the restore is over when
        // IOCTL returns.
        MemoryRestoreSource source(std::move(pieces));
        return Restore(&source, callback, flags);
    }
    Common::Error Restore(RestoreSource* source, BackupCallback* callback, uint32_t flags) {
        BackupRequest request{};
        request.code = kIoctlRestore;
        request.source = source;
        request.callback = callback;
        request.flags = flags;
        request.name = u"item";
        dir->IOCTL(&request);
        return dir->TakeError();
    }

    // lstat, not stat: a symbolic link is examined itself, so a dangling link still counts as an
    // existing item.
    bool Stat(struct stat& data) const { return lstat(item.c_str(), &data) == 0; }
    bool ItemExists() const {
        struct stat data;
        return Stat(data);
    }
    std::string Content() const { return test_support::ReadFileOrDie(item); }

    // Has to stay ahead of `dir` and `item`, whose initialisers use its path. Members are
    // destroyed in reverse order, so the directory object goes before the temporary directory.
    TempDir tmp;
    std::unique_ptr<rio_dir> dir = OpenRealDir(tmp.path());
    const std::string item = tmp.Join("item");
};

// A source that ends at once is no error: the item is still created, as a file.
TEST_F(PosixRestoreTest, NoPiecesGiveAnEmptyRegularFile) {
    EXPECT_FALSE(Restore({}).Failed());
    struct stat data;
    ASSERT_TRUE(Stat(data));
    EXPECT_TRUE(S_ISREG(data.st_mode));
    EXPECT_EQ(data.st_size, 0);
}

TEST_F(PosixRestoreTest, FileTakesDataTimesOwnerAndPermissions) {
    ScriptedCallback callback;
    // The data is 5 + 20000 = 20005 bytes, so it crosses one 16384-byte block: progress is 16384
    // and then 3621. Giving the file to 1234:5678 needs the right to change owners, so this test
    // expects to run with that privilege.
    const Common::Error result =
        Restore({{kStreamAttributes, Attributes(0)},
                 {kStreamData, "hello"},
                 {kStreamData, std::string(20000, 'w')},
                 {kStreamTimes, Times(1234567890123)},
                 {kStreamUnixEntry, UnixRecord(kEntryFile, 1234, 5678, S_IFREG | 0640)}},
                &callback);
    ASSERT_FALSE(result.Failed());
    // Before the file is read, which moves its access time.
    EXPECT_EQ(test_support::FileTimes(item),
              std::make_pair(int64_t{1234567890123}, int64_t{1234567890123}));
    EXPECT_EQ(Content(), "hello" + std::string(20000, 'w'));
    struct stat data;
    ASSERT_TRUE(Stat(data));
    EXPECT_EQ(data.st_mode, S_IFREG | 0640);
    EXPECT_EQ(data.st_uid, 1234u);
    EXPECT_EQ(data.st_gid, 5678u);
    // Progress reports the size of each block written, not a running total; the two pieces
    // are one stream.
    EXPECT_EQ(callback.progress, (std::vector<uint64_t>{16384, 20005 - 16384}));
    EXPECT_TRUE(callback.asked_errors.empty());
}

TEST_F(PosixRestoreTest, IgnoreTimesLeavesTheSystemTimes) {
    const int64_t before = time(nullptr) * int64_t{1000};
    ASSERT_FALSE(
        Restore({{kStreamData, "x"}, {kStreamTimes, Times(1000000)}}, nullptr, kBackupIgnoreTimes)
            .Failed());
    // The stream's time lies 1000 seconds after the epoch, so a restored time would fall far below
    // this bound. The 2000 ms of slack cover time(), which cuts off the fraction of a second, and
    // a file system clock that runs slightly behind.
    EXPECT_GE(test_support::FileTimes(item).first, before - 2000);
}

TEST_F(PosixRestoreTest, CreationTimeStandsInForAMissingWriteTime) {
    ASSERT_FALSE(Restore({{kStreamData, "x"}, {kStreamTimes, Times(0, 5000000)}}).Failed());
    // With the write time zero, the creation time of 5000000 fills both of the item's times.
    EXPECT_EQ(test_support::FileTimes(item), std::make_pair(int64_t{5000000}, int64_t{5000000}));
}

// Splitting into seconds and a fraction must round down, not towards zero: -1 is second -1 plus
// 999 ms, and -1500 is second -2 plus 500 ms. 2147483647999 is the last millisecond whose seconds
// fit a signed 32-bit value. Zero is left out because it means a missing time.
TEST_F(PosixRestoreTest, TimesAroundTheEpochAndTheYear2038RestoreExactly) {
    // Milliseconds since 1970; before it, the millisecond part counts up from an earlier second.
    const int64_t kTimes[] = {
        -1,  -999, -1000,         -1001,         -1500,         -86400001,     -2147483648000, 1,
        999, 1001, 1234567890123, 2147483647000, 2147483647999, 2147483648000, 2147483648001,
    };
    for (const bool directory : {false, true}) {
        for (const int64_t time : kTimes) {
            SCOPED_TRACE(std::string(directory ? "directory " : "file ") + std::to_string(time));
            const uint32_t mode = (directory ? S_IFDIR : S_IFREG) | 0750;
            // The cast keeps the bits of a negative time, which travels in the unsigned 64-bit
            // field as two's complement.
            Pieces pieces{{kStreamTimes, Times(static_cast<uint64_t>(time))},
                          {kStreamUnixEntry,
                           UnixRecord(directory ? kEntryDirectory : kEntryFile, 1234, 5678, mode)}};
            // This piece has to come first because it settles the kind of item: directory
            // attributes make a directory, data makes a file. The Unix record at the end must then
            // name the same kind.
            pieces.insert(pieces.begin(), directory ? MemoryRestoreSource::Piece{kStreamAttributes,
                                                                                 Attributes(0x10)}
                                                    : MemoryRestoreSource::Piece{kStreamData, "x"});
            ASSERT_FALSE(Restore(pieces).Failed());
            EXPECT_EQ(test_support::FileTimes(item), std::make_pair(time, time));
            struct stat data;
            ASSERT_TRUE(Stat(data));
            EXPECT_EQ(data.st_mode, mode);
            EXPECT_EQ(data.st_uid, 1234u);
            EXPECT_EQ(data.st_gid, 5678u);
            // remove() takes files and empty directories alike, so one call clears the name for
            // both halves of the loop.
            ASSERT_EQ(remove(item.c_str()), 0);
        }
    }
}

TEST_F(PosixRestoreTest, DirectoryAcceptsTheSameKindAgainButNoOther) {
    const std::string dir_record = UnixRecord(kEntryDirectory, 0, 0, S_IFDIR | 0750);
    // The attributes create the directory, so both Unix records meet one that is already there,
    // and both are accepted.
    ASSERT_FALSE(Restore({{kStreamAttributes, Attributes(0x10)},
                          {kStreamUnixEntry, dir_record},
                          {kStreamUnixEntry, dir_record}})
                     .Failed());
    struct stat data;
    ASSERT_TRUE(Stat(data));
    EXPECT_EQ(data.st_mode, S_IFDIR | 0750);

    // The second restore has to create the directory itself, so that the check below covers a
    // directory made by the failing restore.
    ASSERT_EQ(rmdir(item.c_str()), 0);
    const Common::Error result =
        Restore({{kStreamAttributes, Attributes(0x10)},
                 {kStreamUnixEntry, dir_record},
                 {kStreamUnixEntry, UnixRecord(kEntryFile, 0, 0, S_IFREG | 0644)}});
    EXPECT_TRUE(ErrorIs(result, {0x4000D, 2216, kBackup, "MayCreate", 1090}));
    // A directory is never removed.
    ASSERT_TRUE(Stat(data));
    EXPECT_TRUE(S_ISDIR(data.st_mode));
}

TEST_F(PosixRestoreTest, LinkNeedsItsWholeRecordAndTakesNoData) {
    // A link record without its tail, which holds the length and text of the target. It is refused
    // before any link is made.
    const std::string short_record = UnixRecord(kEntrySymLink, 0, 0, S_IFLNK | 0777);
    EXPECT_TRUE(ErrorIs(Restore({{kStreamUnixEntry, short_record}}),
                        {0x4000D, 2216, kBackup, "ProcessChunk", 1305}));
    EXPECT_FALSE(ItemExists());

    ASSERT_FALSE(Restore({{kStreamUnixEntry,
                           UnixRecord(kEntrySymLink, 0, 0, S_IFLNK | 0777, LinkTail(u"../target"))},
                          {kStreamData, "ignored"}})
                     .Failed());
    char target[64] = {};
    // readlink adds no terminator. The zeroed buffer and the size less one leave room for it, and
    // 9 is the length of "../target".
    ASSERT_EQ(readlink(item.c_str(), target, sizeof target - 1), 9);
    EXPECT_STREQ(target, "../target");
}

// Opening a FIFO for writing normally waits for a reader, so the data piece has to be passed over
// without failing the restore.
TEST_F(PosixRestoreTest, FifoTakesNoDataAndKeepsItsMode) {
    ASSERT_FALSE(Restore({{kStreamUnixEntry, UnixRecord(kEntryFifo, 0, 0, S_IFIFO | 0600)},
                          {kStreamData, "ignored"}})
                     .Failed());
    struct stat data;
    ASSERT_TRUE(Stat(data));
    EXPECT_EQ(data.st_mode, S_IFIFO | 0600);
}

// Two routes are covered: the FIFO is created by the record itself, while the file already exists
// from its data when the record arrives. Neither may take the mode bits literally, which would set
// 07000 and 0002.
TEST_F(PosixRestoreTest, UnknownModeGrantsNothingExtra) {
    // All mode bits set means "not available": no set-user-id or world-writable node appears.
    ASSERT_FALSE(
        Restore({{kStreamUnixEntry, UnixRecord(kEntryFifo, 0, 0, kUnixNotAvailable)}}).Failed());
    struct stat data;
    ASSERT_TRUE(Stat(data));
    EXPECT_TRUE(S_ISFIFO(data.st_mode));
    EXPECT_EQ(data.st_mode & 07000, 0u);
    EXPECT_EQ(data.st_mode & 0002, 0u);
    ASSERT_EQ(unlink(item.c_str()), 0);

    ASSERT_FALSE(Restore({{kStreamData, "x"},
                          {kStreamUnixEntry, UnixRecord(kEntryFile, 0, 0, kUnixNotAvailable)}})
                     .Failed());
    ASSERT_TRUE(Stat(data));
    EXPECT_EQ(data.st_mode & 07000, 0u);
    EXPECT_EQ(data.st_mode & 0002, 0u);
}

TEST_F(PosixRestoreTest, CharacterDeviceTakesItsNumbers) {
    // The tail carries two 32-bit numbers, major before minor.
    const Common::Error result =
        Restore({{kStreamUnixEntry,
                  UnixRecord(kEntryCharDevice, 0, 0, S_IFCHR | 0600, Le32(1) + Le32(3))}});
    // Making a device node needs a privilege that is often missing in containers, so a refusal
    // skips the test and any other error fails it.
    if (ChainHasCode(result, 0x40014) || ChainHasCode(result, 0x4000A))
        GTEST_SKIP() << "mknod of a device is refused here";
    ASSERT_FALSE(result.Failed());
    struct stat data;
    ASSERT_TRUE(Stat(data));
    EXPECT_TRUE(S_ISCHR(data.st_mode));
    EXPECT_EQ(major(data.st_rdev), 1u);
    EXPECT_EQ(minor(data.st_rdev), 3u);
}

// 77 is no known kind. It raises an assertion report but not an error, and the data that follows
// still goes into a regular file.
TEST_F(PosixRestoreTest, UnknownEntryKindIsReportedAndRestoredAsAFile) {
    AssertCapture capture;
    ASSERT_FALSE(
        Restore({{kStreamUnixEntry, UnixRecord(77, 0, 0, S_IFREG | 0600)}, {kStreamData, "abc"}})
            .Failed());
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{AssertReport(
                  "!\"What type is it? You shall create this item.\"", kBackup, 1314)});
    EXPECT_EQ(Content(), "abc");
}

TEST_F(PosixRestoreTest, ExtendedAttributesAreSet) {
    ASSERT_FALSE(Restore({{kStreamData, "x"},
                          {kStreamExtendedAttributes,
                           XattrRecord("user.a", "one") + XattrRecord("user.b", "")}})
                     .Failed());
    char value[16] = {};
    // The size returned has no terminator in it; the zeroed buffer supplies the one that the
    // string comparison needs.
    EXPECT_EQ(lgetxattr(item.c_str(), "user.a", value, sizeof value), 3);
    EXPECT_STREQ(value, "one");
    // A result of 0 means that the attribute exists with an empty value; a missing one would give
    // -1.
    EXPECT_EQ(lgetxattr(item.c_str(), "user.b", value, sizeof value), 0);
}

// The first block puts 100 bytes at 8192, so bytes 0 to 8191 and everything after 8291 read as
// zeros. The empty block at 65536 writes nothing and only sets the file size.
TEST_F(PosixRestoreTest, WindowsBackupStreamsLeaveHolesWhereTheyHaveNoData) {
    const std::string block(100, 'b');
    ASSERT_FALSE(
        Restore({{kStreamWindowsBackup, SparseBlock(8192, block) + SparseBlock(65536, "")}})
            .Failed());
    std::string expected(65536, '\0');
    expected.replace(8192, 100, block);
    EXPECT_EQ(Content(), expected);
}

// Runs the same six records once as a single piece and once as six pieces. The unnamed, empty data
// record and the security and named records add no bytes to the file.
TEST_F(PosixRestoreTest, AWindowsStreamInOnePiecePerRecordGivesTheSameFile) {
    const std::string a(5000, 'a');
    const std::string b(20000, 'b');  // more than one block of the copy
    const std::vector<std::string> records = {
        WinntRecord(3, "security"), WinntRecord(1, ""),
        SparseBlock(1 << 20, a),    SparseBlock(9 << 20, b),
        SparseBlock(10 << 20, ""),  WinntRecord(1, "named", std::string("n\0", 2)),
    };
    std::string expected(10 << 20, '\0');
    expected.replace(1 << 20, a.size(), a);
    expected.replace(9 << 20, b.size(), b);
    // One piece that collects the bytes of each record in the loop below.
    Pieces whole{{kStreamWindowsBackup, ""}};
    Pieces per_record;
    for (const std::string& record : records) {
        whole[0].second += record;
        per_record.emplace_back(kStreamWindowsBackup, record);
    }
    for (const Pieces& pieces : {whole, per_record}) {
        SCOPED_TRACE(pieces.size());
        ASSERT_FALSE(Restore(pieces).Failed());
        struct stat data;
        ASSERT_TRUE(Stat(data));
        EXPECT_EQ(data.st_size, 10 << 20);
        // The holes stay holes.
        EXPECT_LT(data.st_blocks * 512, 1 << 20);
        // Compared with == inside EXPECT_TRUE so that a mismatch does not print 10 MiB of text.
        EXPECT_TRUE(Content() == expected);
        ASSERT_EQ(unlink(item.c_str()), 0);
    }
}

// The uncut stream supplies the expected contents, so the test shows that cutting makes no
// difference. Its size check guards against comparing with a wrong or empty result: the last,
// empty sparse block sets it to 4096.
TEST_F(PosixRestoreTest, AWindowsStreamCutAnywhereGivesTheSameFile) {
    const std::string stream = WinntRecord(3, "s") + WinntRecord(1, "head") +
                               SparseBlock(1000, std::string(30, 'a')) +
                               WinntRecord(1, "n", std::string("n\0", 2)) +
                               SparseBlock(3000, std::string(10, 'b')) + SparseBlock(4096, "");
    ASSERT_FALSE(Restore({{kStreamWindowsBackup, stream}}).Failed());
    const std::string expected = Content();
    ASSERT_EQ(expected.size(), 4096u);
    ASSERT_EQ(unlink(item.c_str()), 0);

    std::vector<Pieces> splits = {test_support::CutStream(kStreamWindowsBackup, stream, 1),
                                  test_support::CutStream(kStreamWindowsBackup, stream, 3)};
    // Cuts fall at each inner byte position, inside headers, names and offsets as well as data, so
    // state must carry over from one piece to the next. Starting at 1 and stopping before the size
    // leaves bytes on both sides.
    for (size_t cut = 1; cut < stream.size(); ++cut)
        splits.push_back(test_support::CutStream(kStreamWindowsBackup, stream, {cut}));
    for (const Pieces& pieces : splits) {
        SCOPED_TRACE(pieces[0].second.size());
        ASSERT_FALSE(Restore(pieces).Failed());
        EXPECT_TRUE(Content() == expected);
        ASSERT_EQ(unlink(item.c_str()), 0);
    }
}

TEST_F(PosixRestoreTest, APieceThatCannotBeReadFailsItsStream) {
    // The second piece of the data stream fails on its first read.
    class Source : public RestoreSource {
    public:
        si_file* NextChunk(uint8_t& kind) override {
            kind = kStreamData;
            // The first call gives a readable piece, the second one that fails, and a third would
            // end the stream.
            if (++handed_out == 1) return test_support::MemoryFileWith("first");
            if (handed_out > 2) return nullptr;
            auto* file = new test_support::FaultyFile("second");
            file->FailRead(1);
            return file;
        }
        int handed_out = 0;
    } source;
    EXPECT_TRUE(ErrorIs(Restore(&source, nullptr, 0), {0x40001, 2257, "faulty_file", "Read", 1}));
    // Two pieces handed out means that the restore asked for nothing more after the failure. The
    // file that "first" had started is gone as well.
    EXPECT_EQ(source.handed_out, 2);
    EXPECT_FALSE(ItemExists());
}

// Only the unnamed data record reaches the file. Progress counts its 4 bytes and nothing for the
// records that are skipped.
TEST_F(PosixRestoreTest, WindowsBackupStreamsSkipOtherRecords) {
    ScriptedCallback callback;
    ASSERT_FALSE(
        Restore({{kStreamWindowsBackup, WinntRecord(3, "security data") +
                                            WinntRecord(1, "named", std::string("n\0a\0", 4)) +
                                            WinntRecord(1, "data")}},
                &callback)
            .Failed());
    EXPECT_EQ(Content(), "data");
    EXPECT_EQ(callback.progress, std::vector<uint64_t>{4});
}

TEST_F(PosixRestoreTest, BrokenStreamsFailAndLeaveNothing) {
    // `error` names the code and the place expected to raise it, so a stream refused for another
    // reason does not pass.
    struct Case {
        const char* what;
        Pieces pieces;
        test_support::ExpectedError error;
    };
    const std::string file = UnixRecord(kEntryFile, 0, 0, S_IFREG | 0644);
    // Several cases sit just past a limit. "1234567" is one byte short of a 64-bit offset, the
    // long attribute name has 5 + 251 = 256 bytes, and 65537 is one more than the 65536 bytes
    // Linux allows for a value. In the last sparse case the stated size of 20, less the 8-byte
    // offset, leaves 12 bytes of data, and INT64_MAX - 1 + 12 does not fit a signed 64-bit
    // position.
    const Case cases[] = {
        {"short attributes", {{kStreamAttributes, "ab"}}, {0x40002, 2226, kFileHeader, "Read", 27}},
        {"short times",
         {{kStreamData, "x"}, {kStreamTimes, Le64(1)}},
         {0x40002, 2226, kFileHeader, "Read", 27}},
        {"short Unix header",
         {{kStreamUnixEntry, Le32(20) + Le32(0)}},
         {0x40002, 2226, kFileHeader, "Read", 27}},
        {"short Unix tail",
         {{kStreamData, "x"}, {kStreamUnixEntry, UnixRecord(kEntryFile, 0, 0, 0644, "", 28)}},
         {0x40002, 2226, kFileHeader, "Read", 27}},
        {"kind 3 first", {{kStreamNoContent, ""}}, {0x4000E, 2275, kBackup, "ProcessChunk", 1236}},
        {"device record without numbers",
         {{kStreamUnixEntry, UnixRecord(kEntryBlockDevice, 0, 0, 0600)}},
         {0x4000D, 2216, kBackup, "ProcessChunk", 1288}},
        {"device numbers cut short",
         {{kStreamUnixEntry, UnixRecord(kEntryCharDevice, 0, 0, 0600, Le32(1))}},
         {0x4000D, 2216, kBackup, "ProcessChunk", 1288}},
        {"file, then a link",
         {{kStreamData, "x"},
          {kStreamUnixEntry, UnixRecord(kEntrySymLink, 0, 0, 0777, LinkTail(u"t"))}},
         {0x4000D, 2216, kBackup, "MayCreate", 1090}},
        {"record longer than any",
         {{kStreamData, "x"},
          {kStreamUnixEntry, UnixRecord(kEntryFile, 0, 0, 0644, "", 24 + 2 * 65535 + 1)}},
         {0x4000D, 2216, kBackup, "ProcessChunk", 1270}},
        {"link count beyond its record",
         {{kStreamUnixEntry, UnixRecord(kEntrySymLink, 0, 0, 0777, test_support::Le16(50) + "ab")}},
         {0x4000D, 2216, kBackup, "ProcessChunk", 1305}},
        {"link without count",
         {{kStreamUnixEntry, UnixRecord(kEntrySymLink, 0, 0, 0777, "a")}},
         {0x4000D, 2216, kBackup, "ProcessChunk", 1305}},
        {"attribute header cut",
         {{kStreamData, "x"}, {kStreamExtendedAttributes, "12345"}},
         {0x40002, 2226, kPosixBackup, "ProcessChunk", 456}},
        {"attribute value cut",
         {{kStreamData, "x"},
          {kStreamExtendedAttributes, XattrRecord("user.a", "value").substr(0, 18)}},
         {0x40002, 2226, kFileHeader, "Read", 27}},
        {"attribute name too long",
         {{kStreamData, "x"},
          {kStreamExtendedAttributes, XattrRecord("user." + std::string(251, 'n'), "")}},
         {0x4000D, 2216, kPosixBackup, "ProcessChunk", 462}},
        {"attribute value too large",
         {{kStreamData, "x"},
          {kStreamExtendedAttributes, test_support::Le16(7) + Le64(65537) + "user.a"}},
         {0x4000D, 2216, kPosixBackup, "ProcessChunk", 462}},
        {"attribute refused",
         {{kStreamData, "x"}, {kStreamExtendedAttributes, XattrRecord("nonsense.a", "v")}},
         {0x4000E, 2275, kPosixBackup, "SetXattr", 169}},
        {"Windows header cut",
         {{kStreamWindowsBackup, std::string(10, '\0')}},
         {0x40002, 2226, kBackup, "RestoreWindowsStream", 704}},
        {"sparse block without offset",
         {{kStreamWindowsBackup, WinntRecord(9, "1234567")}},
         {0x4000D, 2216, kBackup, "RestoreWindowsStream", 727}},
        {"sparse block before written data",
         {{kStreamWindowsBackup, SparseBlock(100, "x") + SparseBlock(50, "y")}},
         {0x4000D, 2216, kBackup, "RestoreWindowsStream", 759}},
        {"sparse block past every position",
         {{kStreamWindowsBackup,
           SparseBlock(INT64_MAX - 1, "") + WinntRecord(9, Le64(INT64_MAX - 1), "", 20)}},
         {0x4000D, 2216, kBackup, "RestoreWindowsStream", 759}},
        {"Windows data cut",
         {{kStreamWindowsBackup, WinntRecord(1, "abc", "", 100)}},
         {0x40002, 2226, kFileHeader, "Read", 27}},
        {"skipped record cut",
         {{kStreamWindowsBackup, WinntRecord(4, "abc", "", 100)}},
         {0x40002, 2226, kFileHeader, "Read", 27}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(ErrorIs(Restore(c.pieces), c.error));
        EXPECT_FALSE(ItemExists());
        // Only matters when the check above has failed: it keeps a leftover file from disturbing
        // the next case.
        unlink(item.c_str());
    }
}

// The same kind is an error as the first piece; once data has created the item, its bytes are
// passed over.
TEST_F(PosixRestoreTest, KindThreeAfterTheItemIsIgnored) {
    ASSERT_FALSE(Restore({{kStreamData, "x"}, {kStreamNoContent, "anything"}}).Failed());
    EXPECT_EQ(Content(), "x");
}

TEST_F(PosixRestoreTest, ARestoreWithoutASourceFails) {
    // The missing source is noticed before the item is created, so there is nothing to clean up.
    EXPECT_TRUE(ErrorIs(Restore(nullptr, nullptr, 0), {0x40001, 2257, kBackup, "DoRestore", 1130}));
    EXPECT_FALSE(ItemExists());
}

TEST_F(PosixRestoreTest, CancelRemovesACreatedFileButNotADirectory) {
    struct Case {
        // The check that answers with cancel, counted from 1. For "abc" followed by "def", 1 is
        // the loop, 2 the read, 3 the write, 4 the read that finds the end and 5 the loop again.
        int cancel_at;
        Pieces pieces;
        test_support::ExpectedError error;
        bool directory_stays;
    };
    const Case cases[] = {
        // Checks: the loop before each stream; the copy before each read and before each write.
        {5,
         {{kStreamData, "abc"}, {kStreamData, "def"}},
         {0x4000F, 2209, kBackup, "DoRestore", 1139},
         false},
        {2, {{kStreamData, "abc"}}, {0x4000F, 2209, kBackup, "RestorePlainStream", 282}, false},
        {3, {{kStreamData, "abc"}}, {0x4000F, 2209, kBackup, "RestorePlainStream", 297}, false},
        {3,
         {{kStreamWindowsBackup, WinntRecord(1, "abc")}},
         {0x4000F, 2209, kBackup, "RestoreWindowsStream", 791},
         false},
        {2,
         {{kStreamWindowsBackup, WinntRecord(4, "abc")}},
         {0x4000F, 2209, kBackup, "RestoreWindowsStream", 744},
         false},
        {2,
         {{kStreamAttributes, Attributes(0x10)}, {kStreamData, "x"}},
         {0x4000F, 2209, kBackup, "DoRestore", 1139},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancel_at);
        ScriptedCallback callback;
        callback.cancel_at = c.cancel_at;
        EXPECT_TRUE(ErrorIs(Restore(c.pieces, &callback), c.error));
        struct stat data;
        EXPECT_EQ(Stat(data), c.directory_stays);
        // Clears the directory that the last case leaves; for a file that is already gone the call
        // fails harmlessly.
        rmdir(item.c_str());
    }
}

// The link record fails after the data has been written. The existing file stays, but with the new
// contents: a failed restore does not bring the old ones back.
TEST_F(PosixRestoreTest, AnItemThatWasThereBeforeIsNeverRemoved) {
    tmp.WriteFile("item", "old contents");
    const Common::Error result =
        Restore({{kStreamData, "new"},
                 {kStreamUnixEntry, UnixRecord(kEntrySymLink, 0, 0, 0777, LinkTail(u"t"))}});
    EXPECT_TRUE(ErrorIs(result, {0x4000D, 2216, kBackup, "MayCreate", 1090}));
    EXPECT_EQ(Content(), "new");
}

// Entries an attacker may plant under the item's name, aiming at a file of root's or at a
// directory outside: the restore never writes, creates or changes anything through them, fails,
// and leaves what was planted in place.
TEST_F(PosixRestoreTest, NothingIsRestoredThroughAnEntryPlantedInTheItemsPlace) {
    TempDir outside;
    const std::string precious = outside.WriteFile("precious", "root's own");
    ASSERT_EQ(chmod(precious.c_str(), 0600), 0);
    const std::string missing = outside.Join("created-through-the-link");
    // `plant` puts the entry in place just before its case runs, since the cases share one name.
    struct Case {
        const char* what;
        std::function<void()> plant;
        Pieces pieces;
    };
    // The wide mode at the end is there to be noticed: if the restore followed a link, the 0600 of
    // the outside file would change.
    const Pieces file = {{kStreamData, "the attacker's"},
                         {kStreamUnixEntry, UnixRecord(kEntryFile, 0, 0, S_IFREG | 06777)}};
    // The time is one second after the epoch, so setting it through a link would visibly move the
    // outside directory's write time.
    const Pieces directory = {{kStreamAttributes, Attributes(0x10)},
                              {kStreamUnixEntry, UnixRecord(kEntryDirectory, 0, 0, S_IFDIR | 0777)},
                              {kStreamTimes, Times(1000)}};
    const Case cases[] = {
        {"link to a file", [&] { ASSERT_EQ(symlink(precious.c_str(), item.c_str()), 0); }, file},
        {"dangling link", [&] { ASSERT_EQ(symlink(missing.c_str(), item.c_str()), 0); }, file},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(item.c_str(), 0666), 0); }, file},
        {"directory", [&] { ASSERT_EQ(mkdir(item.c_str(), 0755), 0); }, file},
        {"link to a directory as a directory",
         [&] { ASSERT_EQ(symlink(outside.path().c_str(), item.c_str()), 0); }, directory},
        {"file as a directory", [&] { tmp.WriteFile("item", "a file"); }, directory},
    };
    struct stat outside_before;
    ASSERT_EQ(stat(outside.path().c_str(), &outside_before), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An ASSERT inside the lambda only leaves the lambda. The Stat check that follows is what
        // stops the test if nothing was planted.
        c.plant();
        struct stat planted;
        ASSERT_TRUE(Stat(planted));
        EXPECT_TRUE(Restore(c.pieces).Failed());
        struct stat after;
        ASSERT_TRUE(Stat(after));
        // The same inode number and mode show that the entry was neither replaced by a new one nor
        // altered.
        EXPECT_EQ(after.st_ino, planted.st_ino);
        EXPECT_EQ(after.st_mode, planted.st_mode);
        EXPECT_EQ(test_support::ReadFileOrDie(precious), "root's own");
        struct stat target;
        ASSERT_EQ(stat(precious.c_str(), &target), 0);
        EXPECT_EQ(target.st_mode & 07777, 0600u);
        // A plain open with O_CREAT would create the target of the dangling link, so its absence
        // is checked in each round.
        EXPECT_NE(access(missing.c_str(), F_OK), 0);
        struct stat outside_after;
        ASSERT_EQ(stat(outside.path().c_str(), &outside_after), 0);
        EXPECT_EQ(outside_after.st_mode, outside_before.st_mode);
        EXPECT_EQ(outside_after.st_mtim.tv_sec, outside_before.st_mtim.tv_sec);
        // The kind comes from lstat, so a link to a directory is unlinked and the directory behind
        // it stays.
        if (S_ISDIR(planted.st_mode))
            rmdir(item.c_str());
        else
            unlink(item.c_str());
    }
}

// In contrast to a planted link or file, a real directory is accepted: its entries stay, while its
// mode changes from 0700 to 0751.
TEST_F(PosixRestoreTest, AnExistingDirectoryIsUsedAsItIs) {
    ASSERT_EQ(mkdir(item.c_str(), 0700), 0);
    tmp.WriteFile("item/inside", "kept");
    ASSERT_FALSE(Restore({{kStreamAttributes, Attributes(0x10)},
                          {kStreamUnixEntry, UnixRecord(kEntryDirectory, 0, 0, S_IFDIR | 0751)}})
                     .Failed());
    struct stat data;
    ASSERT_TRUE(Stat(data));
    EXPECT_EQ(data.st_mode, S_IFDIR | 0751);
    EXPECT_EQ(test_support::ReadFileOrDie(tmp.Join("item/inside")), "kept");
}

TEST_F(PosixRestoreTest, AnAttributeNameOfTheLongestLegalLengthRestores) {
    // 5 + 250 = 255 bytes, the longest attribute name Linux accepts; the broken-stream cases use
    // one byte more.
    const std::string name = "user." + std::string(250, 'n');
    ASSERT_EQ(name.size(), 255u);
    const Common::Error result =
        Restore({{kStreamData, "x"}, {kStreamExtendedAttributes, XattrRecord(name, "v")}});
    // Some file systems refuse user attributes, which gives the same code as an attribute with an
    // unsupported prefix.
    if (result.GetCode() == 0x4000Eu) GTEST_SKIP() << "no user attributes here";
    ASSERT_FALSE(result.Failed());
    char value[4] = {};
    EXPECT_EQ(lgetxattr(item.c_str(), name.c_str(), value, sizeof value), 1);
    EXPECT_STREQ(value, "v");
}

// An item that exists already as a directory the system will not let anyone change: creating
// it succeeds ("already exists"), its times, owner and permissions are refused.
class ImmutableItem {
public:
    explicit ImmutableItem(const std::string& path) : path_(path) {
        // set_ stays false when the directory cannot be made or the flag is refused, for lack of
        // privilege or of support in the file system. The test then skips.
        if (mkdir(path.c_str(), 0755) == 0) set_ = SetFlag(true);
    }
    ~ImmutableItem() {
        // The flag has to go first, because an immutable directory cannot be removed, and that
        // would also stop the fixture from clearing its temporary directory.
        if (set_) SetFlag(false);
        rmdir(path_.c_str());
    }
    bool set() const { return set_; }

private:
    bool SetFlag(bool on) const {
        const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        // The current flags are read and only this one bit is changed, so the others survive. If
        // the read failed, nothing is written back.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return ok;
    }

    std::string path_;
    bool set_ = false;
};

// The times come before the Unix record, so they are the first step the immutable directory
// refuses.
Pieces DirectoryWithTimes() {
    return {{kStreamAttributes, Attributes(0x10)},
            {kStreamTimes, Times(1234567890123)},
            {kStreamUnixEntry, UnixRecord(kEntryDirectory, 0, 0, S_IFDIR | 0700)}};
}

TEST_F(PosixRestoreTest, TheCallbackDecidesAboutAFailedSecurityStep) {
    struct Case {
        int answer;  // -1: no callback
        bool succeeds;
        std::vector<std::string> reports;
    };
    // Only answer 2 lets the restore go on and succeed. 0, 1 and 5 all fail it, and 1 raises an
    // assertion report as well.
    const Case cases[] = {
        {2, true, {}},
        {0, false, {}},
        {1, false, {AssertReport("false", kBackup, 1180)}},
        {5, false, {}},
        // Without a callback the answer is 2.
        {-1, true, {}},
    };
    ImmutableItem existing(item);
    if (!existing.set()) GTEST_SKIP() << "no immutable directories here";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Made anew for each case, so that reports from an earlier answer are not counted again.
        AssertCapture capture;
        ScriptedCallback callback;
        callback.answer = c.answer;
        const Common::Error result =
            Restore(DirectoryWithTimes(), c.answer < 0 ? nullptr : &callback);
        EXPECT_EQ(result.Failed(), !c.succeeds);
        if (!c.succeeds) {
            // The first refused step, the times.
            EXPECT_EQ(result.GetCode(), 0x40003u);
        }
        EXPECT_EQ(capture.Reports(), c.reports);
        if (c.answer < 0) continue;
        // One question per restore: even after answer 2, when the owner and permissions are
        // refused too, the callback is not asked again.
        ASSERT_EQ(callback.asked_errors.size(), 1u);
        EXPECT_TRUE(ErrorIs(callback.asked_errors[0],
                            {0x40023, 2265, kBackup, "Ask4SecurityWriting", 918}));
        // The callback sees the refused step wrapped in a security error, with the cause second in
        // the chain. The restore's own result has that cause, 0x40003, at its head.
        EXPECT_EQ(callback.asked_errors[0].GetHead()->next->code, 0x40003u);
        EXPECT_EQ(callback.asked_paths[0], test_support::WidenPath(tmp.path() + "/item"));
    }
}

}  // namespace
