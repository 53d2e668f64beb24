/*
 * Checks what a POSIX directory hands to a backup sink for an entry or for itself, and which error
 * it leaves when a step is refused. A test makes real entries in a temporary directory, sends a
 * kIoctlBackup request, mostly through the fixture, and compares the recorded streams with what
 * lstat and the inode flags say. The numbers in the expected lists are stream kinds in the order
 * they are begun: 1 attributes, 4 data, 5 times, 6 owner and mode, 7 extended attributes, 8 inode
 * flags. Some tests change owners, which needs root.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/file/backup.h"
#include "tests/support/backup_streams.h"
#include "tests/support/entry_swapper.h"
#include "tests/support/error_expect.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::ErrorIs;
using test_support::Le32;
using test_support::Le64;
using test_support::LinkTail;
using test_support::OpenRealDir;
using test_support::RecordedStream;
using test_support::RecordingBackupSink;
using test_support::ScriptedCallback;
using test_support::TempDir;
using test_support::UnixRecord;
using test_support::XattrRecord;

constexpr char kBackup[] = "core/file/backup";

// The inode flags of `path`; 0 when they cannot be read.
uint32_t InodeFlags(const std::string& path) {
    // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return 0;
    int flags = 0;
    // A file system that does not know this request counts as one with no flags set.
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
    close(fd);
    return static_cast<uint32_t>(flags);
}

// The POSIX streams end with stream 8 exactly when the entry's flags are not 0.
std::vector<int> WithFlagsStream(std::vector<int> kinds, const std::string& path) {
    // With flags set, {1, 4, 5, 6, 7} becomes {1, 4, 5, 6, 7, 8}. The entry must exist before the
    // call, since its flags are read here; a missing one would count as having none.
    if (InodeFlags(path) != 0) kinds.push_back(kStreamFileFlags);
    return kinds;
}

// Rounds down to the milliseconds the times stream holds: 1999999 nanoseconds count as 1. The
// seconds are widened to 64 bits before the multiplication.
int64_t ModifiedMilliseconds(const struct stat& data) {
    return int64_t{data.st_mtim.tv_sec} * 1000 + data.st_mtim.tv_nsec / 1000000;
}

// Asks the outermost error only, not the causes linked behind it; an error without a head gives
// null.
const char16_t* WideParameter(const Common::Error& error, const char* name) {
    const Common::ErrorInfo* head = error.GetHead();
    return head ? head->ops->GetWideParameter(head, name) : nullptr;
}

class PosixBackupTest : public ::testing::Test {
protected:
    // Backs up the named entry (null: the directory itself) into `sink`.
    Common::Error Backup(const char16_t* name, BackupSink* sink, uint32_t flags = 0,
                         BackupCallback* callback = nullptr) {
        // Owns the identifier until the request is done, because request.entry is a plain pointer
        // to it. For a null name it stays empty, and the null entry stands for the directory
        // itself.
        std::unique_ptr<file_identifier> id;
        if (name != nullptr) {
            std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
            for (; it != nullptr && !it->error.Failed(); it->Next()) {
                if (std::u16string(it->GetName()) == name) {
                    id.reset(it->GetIdentifier());
                    break;
                }
            }
            // EXPECT is used because ASSERT cannot stand in a function that returns a value.
            EXPECT_NE(id, nullptr) << "no such entry";
        }
        BackupRequest request{};
        request.code = kIoctlBackup;
        request.sink = sink;
        request.callback = callback;
        request.flags = flags;
        request.entry = id.get();
        dir->IOCTL(&request);
        return dir->TakeError();
    }

    struct stat Lstat(const std::string& name) const {
        struct stat data = {};
        EXPECT_EQ(lstat(tmp.Join(name).c_str(), &data), 0);
        return data;
    }

    // The order matters: dir is opened from tmp.path(), so tmp must be built first, and dir is
    // destroyed before the temporary directory.
    TempDir tmp;
    std::unique_ptr<rio_dir> dir = OpenRealDir(tmp.path());
};

TEST_F(PosixBackupTest, RegularFileGivesItsStreamsInOrder) {
    // 40000 bytes are two full chunks of 16384 and a last one of 7232, so the test sees both a
    // full and a short chunk.
    const std::string content(40000, 'c');
    const std::string path = tmp.WriteFile("file", content);
    ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(lsetxattr(path.c_str(), "user.a", "1", 1, 0), 0);
    ASSERT_EQ(lsetxattr(path.c_str(), "user.b", "two", 3, 0), 0);
    RecordingBackupSink sink;
    ScriptedCallback callback;
    ASSERT_FALSE(Backup(u"file", &sink, 0, &callback).Failed());

    EXPECT_EQ(sink.Kinds(), WithFlagsStream({1, 4, 5, 6, 7}, path));
    EXPECT_EQ(sink.Find(kStreamAttributes)->chunks, std::vector<std::string>{Le32(0)});
    const RecordedStream& data = *sink.Find(kStreamData);
    ASSERT_EQ(data.chunks.size(), 3u);
    EXPECT_EQ(data.chunks[0].size(), 16384u);
    EXPECT_EQ(data.chunks[2].size(), 40000u - 2 * 16384);
    EXPECT_EQ(data.Bytes(), content);
    // Progress is the running total after each chunk, not the size of the chunk.
    EXPECT_EQ(callback.progress, (std::vector<uint64_t>{16384, 32768, 40000}));
    const struct stat info = Lstat("file");
    EXPECT_EQ(sink.Find(kStreamTimes)->chunks,
              std::vector<std::string>{Le64(ModifiedMilliseconds(info)) + Le64(0)});
    EXPECT_EQ(sink.Find(kStreamUnixEntry)->chunks,
              std::vector<std::string>{UnixRecord(kEntryFile, 1234, 5678, info.st_mode)});
    // The system lists attributes in no promised order, so the records, one chunk for each
    // attribute, are sorted before the comparison.
    std::vector<std::string> records = sink.Find(kStreamExtendedAttributes)->chunks;
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records,
              (std::vector<std::string>{XattrRecord("user.a", "1"), XattrRecord("user.b", "two")}));
    if (const RecordedStream* flags = sink.Find(kStreamFileFlags)) {
        EXPECT_EQ(flags->chunks, std::vector<std::string>{Le32(InodeFlags(path))});
    }
}

// A second process swaps the listed file with a link to a file of root's, or with a FIFO,
// between the listing and the reading: the data backed up is the listed file's or none; the
// backup never copies the link's target and never hangs on the FIFO.
TEST_F(PosixBackupTest, AnEntrySwappedAfterItsListingIsNotReadInstead) {
    // A directory of its own keeps the link's target out of the directory being backed up.
    TempDir outside;
    const std::string secret = outside.WriteFile("secret", "root's secret");
    ASSERT_EQ(mkdir(tmp.Join("other").c_str(), 0755), 0);
    const std::string file = tmp.Join("file");
    const std::string swapped_in = tmp.Join("other/swapped-in");
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        tmp.WriteFile("file", "ordinary");
        ASSERT_EQ(
            fifo ? mkfifo(swapped_in.c_str(), 0600) : symlink(secret.c_str(), swapped_in.c_str()),
            0);
        // Counts the backups that gave a data stream. Without the check that it is above 0, a run
        // in which every backup was refused would pass without having compared anything.
        int with_data = 0;
        {
            test_support::EntrySwapper swapper(file, swapped_in);
            // Until some backups have read the file: a busy machine may hold the swapper back.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (with_data < 50 && std::chrono::steady_clock::now() < end) {
                RecordingBackupSink sink;
                // Refused whenever the entry is not the one listed: only the data counts.
                static_cast<void>(Backup(u"file", &sink));
                // The stream must hold exactly the eight bytes of the listed file: the text of the
                // link's target fails here, and so would an empty stream.
                if (const RecordedStream* data = sink.Find(kStreamData)) {
                    EXPECT_EQ(data->Bytes(), "ordinary");
                    ++with_data;
                }
            }
        }
        EXPECT_GT(with_data, 0);
        // The swapper is gone at the end of the block above, so the names hold still while both
        // entries are removed and the next round can make them again.
        ASSERT_EQ(unlink(file.c_str()), 0);
        ASSERT_EQ(unlink(swapped_in.c_str()), 0);
    }
}

TEST_F(PosixBackupTest, EntriesWithoutDataGiveTheirRecords) {
    ASSERT_EQ(mkdir(tmp.Join("sub").c_str(), 0750), 0);
    ASSERT_EQ(symlink("some/target", tmp.Join("link").c_str()), 0);
    ASSERT_EQ(mkfifo(tmp.Join("fifo").c_str(), 0600), 0);
    struct Case {
        const char16_t* name;
        const char* file;
        std::vector<int> kinds;
        uint32_t attributes;
        std::string tail;
    };
    // None of these has a data stream, and the directory has no times stream either. 0x10 is the
    // directory attribute; the link and the FIFO have none.
    const Case cases[] = {
        {u"sub", "sub", WithFlagsStream({1, 6, 7}, tmp.Join("sub")), 0x10, ""},
        // A link's record ends with a zero unit; its flags are never read.
        {u"link", "link", {1, 5, 6, 7}, 0, LinkTail(u"some/target")},
        {u"fifo", "fifo", {1, 5, 6, 7}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RecordingBackupSink sink;
        ASSERT_FALSE(Backup(c.name, &sink).Failed());
        EXPECT_EQ(sink.Kinds(), c.kinds);
        EXPECT_EQ(sink.Find(kStreamAttributes)->Bytes(), Le32(c.attributes));
        const struct stat info = Lstat(c.file);
        const uint32_t kind = S_ISDIR(info.st_mode)   ? kEntryDirectory
                              : S_ISLNK(info.st_mode) ? kEntrySymLink
                                                      : kEntryFifo;
        // The expected owner and mode come from lstat, since the umask may narrow the modes given
        // to mkdir and mkfifo.
        EXPECT_EQ(sink.Find(kStreamUnixEntry)->Bytes(),
                  UnixRecord(kind, info.st_uid, info.st_gid, info.st_mode, c.tail));
    }
}

TEST_F(PosixBackupTest, DeviceRecordHoldsItsNumbers) {
    if (mknod(tmp.Join("dev").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod of a device is refused here";
    RecordingBackupSink sink;
    ASSERT_FALSE(Backup(u"dev", &sink).Failed());
    const struct stat info = Lstat("dev");
    // The tail is the major number, then the minor one, as 32-bit values: 1 and 3 here. These 8
    // bytes follow a fixed part of 20, which makes the 28 checked below.
    EXPECT_EQ(sink.Find(kStreamUnixEntry)->Bytes(),
              UnixRecord(kEntryCharDevice, 0, 0, info.st_mode, Le32(1) + Le32(3)));
    EXPECT_EQ(sink.Find(kStreamUnixEntry)->Bytes().size(), 28u);
}

TEST_F(PosixBackupTest, FlagsChooseTheStreams) {
    const std::string file = tmp.WriteFile("file", "data");
    tmp.WriteFile("empty", "");
    ASSERT_EQ(mkdir(tmp.Join("sub").c_str(), 0755), 0);
    struct Case {
        const char16_t* name;
        uint32_t flags;
        std::vector<int> kinds;
    };
    // kBackupDataOnly drops streams 1, 5 and 6 but keeps the extended attributes, so a directory
    // is left with 7 and its flags. kBackupNoFileData drops only stream 4.
    const Case cases[] = {
        {u"file", kBackupDataOnly, WithFlagsStream({4, 7}, file)},
        {u"sub", kBackupDataOnly, WithFlagsStream({7}, tmp.Join("sub"))},
        {u"file", kBackupNoFileData, WithFlagsStream({1, 5, 6, 7}, file)},
        {u"empty", 0, WithFlagsStream({1, 4, 5, 6, 7}, tmp.Join("empty"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        RecordingBackupSink sink;
        ASSERT_FALSE(Backup(c.name, &sink, c.flags).Failed());
        EXPECT_EQ(sink.Kinds(), c.kinds);
    }
    // An empty file still begins stream 4 and puts no chunk in it, unlike a backup with
    // kBackupNoFileData, where the stream is absent.
    RecordingBackupSink sink;
    ASSERT_FALSE(Backup(u"empty", &sink).Failed());
    EXPECT_TRUE(sink.Find(kStreamData)->chunks.empty());
}

TEST_F(PosixBackupTest, TheDirectoryItselfGivesItsOwnFlags) {
    // A child named like the directory must not stand in for it.
    const std::string self = tmp.Join("self");
    ASSERT_EQ(mkdir(self.c_str(), 0755), 0);
    const int fd = open(self.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    ioctl(fd, FS_IOC_GETFLAGS, &flags);
    // Adds one flag to those already set, so that the directory has a value other than 0 to report
    // and stream 8 must appear.
    flags |= FS_NODUMP_FL;
    const bool flags_set = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    if (!flags_set) GTEST_SKIP() << "this file system keeps no inode flags";
    ASSERT_EQ(mkdir((self + "/self").c_str(), 0755), 0);
    // Set on the parent only. A backup that read the child of the same name instead would lack
    // this attribute.
    ASSERT_EQ(lsetxattr(self.c_str(), "user.here", "x", 1, 0), 0);

    auto self_dir = OpenRealDir(self);
    RecordingBackupSink sink;
    // entry stays null, which asks for the directory itself. The fixture's Backup cannot be used,
    // since it works on the directory of tmp.
    BackupRequest request{};
    request.code = kIoctlBackup;
    request.sink = &sink;
    self_dir->IOCTL(&request);
    ASSERT_FALSE(self_dir->TakeError().Failed());
    EXPECT_EQ(sink.Kinds(), (std::vector<int>{1, 6, 7, 8}));
    EXPECT_EQ(sink.Find(kStreamAttributes)->Bytes(), Le32(0x10));
    EXPECT_EQ(sink.Find(kStreamExtendedAttributes)->Bytes(), XattrRecord("user.here", "x"));
    EXPECT_EQ(sink.Find(kStreamFileFlags)->Bytes(), Le32(InodeFlags(self)));
    // Makes sure the flag really stuck, so the comparison above is not one of 0 with 0.
    EXPECT_NE(InodeFlags(self) & FS_NODUMP_FL, 0u);
}

TEST_F(PosixBackupTest, CancelDuringTheDataFailsTheBackup) {
    tmp.WriteFile("file", "data");
    RecordingBackupSink sink;
    ScriptedCallback callback;
    // The cancel takes effect before the four bytes of the file reach the sink.
    callback.cancel_at = 1;
    const Common::Error result = Backup(u"file", &sink, 0, &callback);
    // The outer error says which entry failed, through its path and name parameters; the error
    // linked behind it says why. The path ends with a slash.
    EXPECT_TRUE(ErrorIs(result, {0x40019, 2204, kBackup, "CommonBackupFile", 102}));
    EXPECT_EQ(std::u16string(WideParameter(result, "path")),
              test_support::WidenPath(tmp.path() + "/"));
    EXPECT_EQ(std::u16string(WideParameter(result, "name")), u"file");
    const Common::ErrorInfo* head = result.GetHead();
    EXPECT_STREQ(head->ops->GetParameterNames(head), "path,name,$module");
    EXPECT_STREQ(head->ops->GetNarrowParameter(head, "$module"), Common::kModuleName);
    EXPECT_TRUE(ErrorIs(Common::Error(result.GetHead()->next),
                        {0x4000F, 2209, kBackup, "BackupPlainStream", 241}));
    // Stream 1 is out already; the data stream was begun and stays empty.
    EXPECT_EQ(sink.Kinds(), (std::vector<int>{1, 4}));
    EXPECT_TRUE(sink.Find(kStreamData)->chunks.empty());
}

TEST_F(PosixBackupTest, SinkFailuresEndTheBackup) {
    tmp.WriteFile("file", "data");
    struct Case {
        int refuse_kind;
        bool wrapped;  // failures of the common streams name the entry
    };
    // A refusal of stream 1, 4 or 6 arrives as the cause behind 0x40019, while one of stream 7
    // comes back as the sink made it. Code that looks for the sink's error must expect both forms.
    for (const Case& c : {Case{1, true}, Case{4, true}, Case{6, true}, Case{7, false}}) {
        SCOPED_TRACE(c.refuse_kind);
        RecordingBackupSink sink;
        sink.refuse_kind = c.refuse_kind;
        const Common::Error result = Backup(u"file", &sink);
        const test_support::ExpectedError refused = {0x40003, 2302, "backup_streams", "BeginStream",
                                                     1};
        if (c.wrapped) {
            EXPECT_EQ(result.GetCode(), 0x40019u);
            EXPECT_TRUE(ErrorIs(Common::Error(result.GetHead()->next), refused));
        } else {
            EXPECT_TRUE(ErrorIs(result, refused));
        }
    }
    // Stream 8 is optional: a sink that refuses it still gets a complete backup.
    RecordingBackupSink sink;
    sink.refuse_kind = kStreamFileFlags;
    EXPECT_FALSE(Backup(u"file", &sink).Failed());
}

TEST_F(PosixBackupTest, NoSinkFailsTheBackup) {
    tmp.WriteFile("file", "data");
    // A null sink is reported like a refused stream, as 0x40003 behind 0x40019, but the cause is
    // raised by the backup code itself.
    const Common::Error result = Backup(u"file", nullptr);
    EXPECT_EQ(result.GetCode(), 0x40019u);
    EXPECT_TRUE(ErrorIs(Common::Error(result.GetHead()->next),
                        {0x40003, 2302, kBackup, "CommonBackupFile", 116}));
}

TEST_F(PosixBackupTest, AMissingEntryIsTheDirectorysError) {
    tmp.WriteFile("file", "data");
    // The identifier is taken before the file is removed. The fixture's Backup lists the directory
    // anew and would not find the name. The file is the only entry, so the first one listed is the
    // right one.
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
    std::unique_ptr<file_identifier> id(it->GetIdentifier());
    ASSERT_EQ(unlink(tmp.Join("file").c_str()), 0);
    RecordingBackupSink sink;
    BackupRequest request{};
    request.code = kIoctlBackup;
    request.sink = &sink;
    request.entry = id.get();
    dir->IOCTL(&request);
    // The error is not wrapped in 0x40019, and the empty sink shows that the entry is looked up
    // before the first stream is begun.
    EXPECT_EQ(dir->TakeError().GetCode(), 0x40011u);
    EXPECT_TRUE(sink.streams.empty());
}

}  // namespace
