/*
 * Exercises the file objects that a rio_dir opens in a real temporary directory: reading, writing,
 * positioning, locking and IOCTL requests. Many checks look at the result a second way, through
 * stat, a raw descriptor or the file's content, to see that it reached the system. A failing file
 * call stores its error in the file, where it blocks further work until TakeError clears it, so
 * tests take an expected error before they go on. A failed open returns null and leaves its error
 * in the directory instead.
 */
#include "core/file/unix/posix_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/file/unix/posix_dir.h"
#include "tests/support/error_expect.h"
#include "tests/support/inherited_descriptors.h"
#include "tests/support/posix_cause.h"
#include "tests/support/process_runner.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::ChainHasCode;
using test_support::ErrorIs;
using test_support::OpenRealDir;
using test_support::PosixCause;
using test_support::ReadToEnd;
using test_support::TempDir;

// Source name in records made by the POSIX code. Errors from shared code carry other names, such
// as core/include/file/file for the inline Read and Write.
constexpr char kSource[] = "core/file/unix/posixsp";

class PosixFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir = OpenRealDir(tmp.path()); }

    // EXPECT_NE is used because the ASSERT macros cannot be used in a function that returns a
    // value.
    std::unique_ptr<rio_file> Create(const char16_t* name, bool custom_locking = false) {
        std::unique_ptr<rio_file> file(dir->Create(name, custom_locking, nullptr));
        EXPECT_NE(file, nullptr);
        return file;
    }

    // Declared before dir, so dir is destroyed first, while the temporary directory's object still
    // exists.
    TempDir tmp;
    std::unique_ptr<rio_dir> dir;
};

TEST_F(PosixFileTest, ReadsWritesAndPositions) {
    auto file = Create(u"f");
    ASSERT_TRUE(Write(*file, "hello world", 11));
    EXPECT_EQ(file->Size(), 11u);
    EXPECT_EQ(file->Skip(0), 11u);  // Size leaves the position where it was
    EXPECT_EQ(file->Seek(6), 6u);
    EXPECT_EQ(ReadToEnd(*file), "world");
    // ReadToEnd left the position at 11, and five back from there is 6.
    EXPECT_EQ(file->Skip(-5), 6u);
    EXPECT_EQ(file->SeekEnd(-11), 0u);
    ASSERT_TRUE(Write(*file, "J", 1));
    file->Rewind();
    EXPECT_EQ(ReadToEnd(*file), "Jello world");
    // At the end the slot reads nothing and reports nothing; the inline Read reports the end.
    char c;
    // Starts nonzero to show that Read sets the count even when there is nothing to read.
    uint64_t read = 9;
    file->Read(&c, 1, read);
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(file->error.Failed());
    EXPECT_FALSE(Read(*file, &c, 1));
    EXPECT_TRUE(ErrorIs(file->error, {0x40002, 2226, "core/include/file/file", "Read", 27}));
    (void)file->TakeError();

    file->Truncate(5);
    EXPECT_EQ(file->Size(), 5u);
    file->Flush();
    EXPECT_FALSE(file->error.Failed());
    file.reset();
    EXPECT_EQ(test_support::ReadFileOrDie(tmp.Join("f")), "Jello");
}

// The descriptors an exec would pass on are sampled before and after the opens, and no new ones
// may appear. All five objects must still be open at the second sample, and the opens are checked
// for null, or the empty result would prove nothing.
TEST_F(PosixFileTest, OpenFilesAndListingsAreCloseOnExec) {
    const auto before = test_support::InheritedDescriptors();
    auto created = Create(u"created");
    auto custom = Create(u"custom", true);
    tmp.WriteFile("existing", "x");
    std::unique_ptr<ri_file> reading(dir->OpenI(u"existing", false));
    std::unique_ptr<rio_file> updating(dir->OpenIO(u"custom", true));
    std::unique_ptr<i_dir::iterator> listing(dir->GetIterator());
    ASSERT_NE(reading, nullptr);
    ASSERT_NE(updating, nullptr);
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(test_support::NewDescriptors(before, test_support::InheritedDescriptors()),
              (std::map<int, std::string>{}));
}

TEST_F(PosixFileTest, AStickyErrorStopsEverythingButPositioning) {
    auto file = Create(u"f");
    ASSERT_TRUE(Write(*file, "abc", 3));
    // A failed seek returns 0, which is also a valid position, so the error has to be checked to
    // tell the two apart.
    EXPECT_EQ(file->Seek(-1), 0u);
    EXPECT_TRUE(ErrorIs(file->error, {0x40005, 2266, kSource, "Seek", 401}));
    EXPECT_EQ(PosixCause(file->error), EINVAL);
    // The address serves as the record's identity: the same pointer later shows that the first
    // error was neither replaced nor built anew.
    const Common::ErrorInfo* failure = file->error.GetHead();
    // Positioning still works and keeps the error.
    EXPECT_EQ(file->Seek(1), 1u);
    EXPECT_EQ(file->error.GetHead(), failure);
    char buffer[4];
    // Starts nonzero, since a refused Read or Write must still set the count to 0.
    uint64_t count = 7;
    file->Read(buffer, 2, count);
    EXPECT_EQ(count, 0u);
    file->Write("zz", 2, count);
    EXPECT_EQ(count, 0u);
    file->Truncate(0);
    file->Flush();
    IoctlRequest unknown = {MakeIoctlCode('N', 'O', 'P', 'E')};
    // While an error is pending, IOCTL returns its code without judging the request. Without one,
    // the same unknown request returns 0 and sets its own error, as the Requests test shows.
    EXPECT_EQ(file->IOCTL(&unknown), 0x40005u);
    EXPECT_EQ(file->error.GetHead(), failure);
    (void)file->TakeError();
    // Seek(1) took effect, and the refused calls neither moved the position nor cut the file, so
    // two bytes from offset 1 of abc are bc.
    file->Read(buffer, 2, count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(buffer, 2), "bc");
}

TEST_F(PosixFileTest, FailingCallsBecomeStickyErrors) {
    tmp.WriteFile("ro", "data");
    std::unique_ptr<ri_file> reader(dir->OpenI(u"ro", false));
    ASSERT_NE(reader, nullptr);
    // The object behind the reading interface is a full rio_file. The cast reaches Write and
    // Truncate, so the refusal comes from the system, as EBADF, and not from the type.
    auto* file = dynamic_cast<rio_file*>(reader.get());
    ASSERT_NE(file, nullptr);
    uint64_t written = 0;
    file->Write("x", 1, written);
    EXPECT_TRUE(ErrorIs(file->error, {0x40003, 2302, kSource, "Write", 374}));
    EXPECT_EQ(PosixCause(file->error), EBADF);
    (void)file->TakeError();
    file->Truncate(0);
    EXPECT_EQ(file->error.GetCode(), 0x40003u);
    // Truncate fails with the same code as Write, so the recorded line tells the two places apart.
    EXPECT_EQ(file->error.GetHead()->line, 442);
    (void)file->TakeError();
    EXPECT_EQ(ReadToEnd(*file), "data");

    // A directory opens for reading but cannot be read.
    std::unique_ptr<ri_file> directory(dir->OpenI(u".", false));
    ASSERT_NE(directory, nullptr);
    char c;
    uint64_t read = 0;
    directory->Read(&c, 1, read);
    EXPECT_TRUE(ErrorIs(directory->error, {0x40001, 2257, kSource, "Read", 343}));
    EXPECT_EQ(PosixCause(directory->error), EISDIR);
}

TEST_F(PosixFileTest, AFullDiskShortensTheWriteWithoutAnErrorOfItsOwn) {
    auto dev = OpenRealDir("/dev");
    // /dev/full refuses writes with ENOSPC. Custom locking is asked for so that the open takes no
    // whole-file lock on the device.
    std::unique_ptr<rio_file> full(dev->OpenO(u"full", true));
    ASSERT_NE(full, nullptr);
    uint64_t written = 9;
    full->Write("abc", 3, written);
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(full->error.Failed());
    // The plain Write reports a short count of 0 and no error. The inline Write compares the count
    // with the request and turns the shortfall into the error.
    EXPECT_FALSE(Write(*full, "abc", 3));
    EXPECT_TRUE(ErrorIs(full->error, {0x40004, 2221, "core/include/file/file", "Write", 41}));
}

// Runs in a separate program because the size limit and the signal setting belong to the whole
// process and would affect the other tests.
TEST_F(PosixFileTest, BeyondTheFileSizeLimitTheProcessSurvives) {
    const auto result = test_support::RunProgram(test_support::HelperPath("posix_file_helper"),
                                                 {"file-size-limit", tmp.path()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The helper caps files at 4096 bytes, so a write of 8192 stops at 4096 without an error. One
    // more byte finds no room, and the inline Write reports the same code as on a full disk.
    // SIGXFSZ becomes ignored at the first open for writing, not at the open for reading.
    EXPECT_EQ(result.out,
              "before: default\n"
              "after reading: default\n"
              "after writing: ignored\n"
              "written 4096 of 8192, error 0\n"
              "inline write error 40004\n");
}

// Without custom locking the open itself locks the whole file, shared for readers and exclusive
// for writers. The two readers here therefore coexist.
TEST_F(PosixFileTest, WholeFileLocksWithoutCustomLocking) {
    tmp.WriteFile("f", "content");
    std::unique_ptr<ri_file> first(dir->OpenI(u"f", false));
    std::unique_ptr<ri_file> second(dir->OpenI(u"f", false));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Writers are refused at once while readers hold their shared locks...
    EXPECT_EQ(dir->OpenO(u"f", false), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40014, 2201, kSource, "Open", 716}));
    // The access error is the head of the chain, and the lock failure behind it stays reachable
    // further down.
    EXPECT_TRUE(ChainHasCode(dir->error, 0x40017));
    // ...and a truncating writer leaves the content alone.
    EXPECT_EQ(dir->Create(u"f", false, nullptr), nullptr);
    EXPECT_EQ(dir->error.GetCode(), 0x40014u);
    // This needs the truncation to come after the lock is granted: opening with O_TRUNC would
    // empty the file before the lock could be refused.
    EXPECT_EQ(test_support::ReadFileOrDie(tmp.Join("f")), "content");
    // The file's own lock operations do nothing.
    first->LockShared(0, 1, true);
    first->Unlock(5, 5);
    EXPECT_FALSE(first->error.Failed());
    // Both readers must be gone before Create, which would otherwise be refused as above.
    first.reset();
    second.reset();

    // A writer's exclusive lock keeps everybody else out until it is gone.
    auto writer = Create(u"f");
    EXPECT_EQ(dir->OpenI(u"f", false), nullptr);
    EXPECT_EQ(dir->error.GetCode(), 0x40014u);
    writer.reset();
    std::unique_ptr<ri_file> reader(dir->OpenI(u"f", false));
    EXPECT_NE(reader, nullptr);
    // Once Create held its lock, it emptied the old content.
    EXPECT_EQ(reader->Size(), 0u);
}

TEST_F(PosixFileTest, CustomLockingLocksRanges) {
    tmp.WriteFile("f", "content");
    // The truncation reaches the system at once: there is no whole-file lock to wait for.
    auto a = Create(u"f", true);
    EXPECT_EQ(a->Size(), 0u);
    std::unique_ptr<rio_file> b(dir->OpenIO(u"f", true));
    ASSERT_NE(b, nullptr);
    a->LockShared(0, 1, true);
    EXPECT_FALSE(a->error.Failed());
    b->LockShared(0, 1, false);
    EXPECT_FALSE(b->error.Failed());
    // The conflict arises between two objects of one process, which classic process-owned fcntl
    // locks would not report. With false as the last argument the refusal comes at once, as
    // EAGAIN. The shared lock that b already holds survives it, as its later Unlock(0, 1) shows.
    b->LockExclusive(0, 1, false);
    EXPECT_TRUE(ErrorIs(b->error, {0x40017, 2239, kSource, "DoLockFileHandle", 197}));
    EXPECT_EQ(PosixCause(b->error), EAGAIN);
    (void)b->TakeError();
    b->LockExclusive(1, 10, false);  // no overlap
    EXPECT_FALSE(b->error.Failed());
    // Whole-file locks by other openers are refused while a range is held.
    EXPECT_EQ(dir->OpenO(u"f", false), nullptr);
    EXPECT_EQ(dir->error.GetCode(), 0x40014u);
    // An unlock must name a held range exactly.
    a->Unlock(0, 2);
    EXPECT_EQ(a->error.GetCode(), 0x40017u);
    EXPECT_EQ(PosixCause(a->error), EINVAL);
    (void)a->TakeError();
    a->Unlock(0, 1);
    b->Unlock(0, 1);
    b->Unlock(1, 10);
    EXPECT_FALSE(a->error.Failed());
    EXPECT_FALSE(b->error.Failed());
    // Both objects have released their ranges by now, so this lock meets no other holder.
    b->LockExclusive(0, 0, false);
    EXPECT_FALSE(b->error.Failed());
}

TEST_F(PosixFileTest, Requests) {
    auto file = Create(u"f");
    ASSERT_TRUE(Write(*file, "abc", 3));

    IoctlRequest unknown = {MakeIoctlCode('N', 'O', 'P', 'E')};
    // The result 0 is the same as for a success, so callers must look at the error. Its source
    // name shows that shared code refused the request, not the POSIX file.
    EXPECT_EQ(file->IOCTL(&unknown), 0u);
    EXPECT_TRUE(ErrorIs(file->error, {0x4000E, 2275, "core/file/file_object", "IOCTL", 28}));
    (void)file->TakeError();

    // A failing pass-through reports its error number in the record only.
    PassThroughRequest pass = {};
    pass.code = kIoctlPassThrough;
    pass.request = 0x7FFF1234;
    EXPECT_EQ(file->IOCTL(&pass), static_cast<uint32_t>(ENOTTY));
    EXPECT_EQ(pass.result, -1);
    EXPECT_EQ(pass.error_number, ENOTTY);
    EXPECT_FALSE(file->error.Failed());
    int available = -1;
    pass.request = FIONREAD;
    pass.argument = &available;
    pass.error_number = 0;
    file->Seek(1);
    EXPECT_EQ(file->IOCTL(&pass), 0u);
    EXPECT_EQ(pass.result, 0);
    // FIONREAD counts the bytes from the position to the end of the file: 3 - 1 = 2.
    EXPECT_EQ(available, 2);

    IoctlRequest append = {kIoctlSetAppendMode};
    EXPECT_EQ(file->IOCTL(&append), 0u);
    // In append mode the system moves the write to the end whatever the position is, so the result
    // is abcd and not dbc.
    file->Seek(0);
    ASSERT_TRUE(Write(*file, "d", 1));
    file->Rewind();
    EXPECT_EQ(ReadToEnd(*file), "abcd");

    // Times are in milliseconds and must keep their fraction: 1500000000123 is 1500000000 seconds
    // and 123000000 nanoseconds. The creation time has no counterpart in the system's call for
    // setting times, and the request succeeds all the same.
    FileTimesRequest times = {};
    times.code = kIoctlSetFileTimes;
    times.modification_time = 1500000000123;
    times.creation_time = 7;
    times.access_time = 1400000000456;
    EXPECT_EQ(file->IOCTL(&times), 0u);
    EXPECT_FALSE(file->error.Failed());
    EXPECT_EQ(test_support::FileTimes(tmp.Join("f")),
              std::make_pair(int64_t{1500000000123}, int64_t{1400000000456}));
}

TEST_F(PosixFileTest, StatusAndOwner) {
    auto file = Create(u"f");
    ASSERT_TRUE(Write(*file, "abc", 3));
    struct stat data;
    ASSERT_EQ(stat(tmp.Join("f").c_str(), &data), 0);
    FileStatusRequest status = {};
    status.code = kIoctlGetFileStatus;
    EXPECT_EQ(file->IOCTL(&status), 0u);
    EXPECT_FALSE(file->error.Failed());
    EXPECT_EQ(status.status.device, data.st_dev);
    EXPECT_EQ(status.status.inode, data.st_ino);
    EXPECT_EQ(status.status.mode, data.st_mode);
    EXPECT_EQ(status.status.uid, data.st_uid);
    EXPECT_EQ(status.status.gid, data.st_gid);
    EXPECT_EQ(status.status.size, 3u);
    // Seconds and nanoseconds are joined into one count of nanoseconds, with 64-bit arithmetic so
    // that the product fits.
    EXPECT_EQ(status.status.modification_ns,
              int64_t{data.st_mtim.tv_sec} * 1000000000 + data.st_mtim.tv_nsec);
    EXPECT_EQ(status.status.change_ns,
              int64_t{data.st_ctim.tv_sec} * 1000000000 + data.st_ctim.tv_nsec);

    // The set-id bits survive, since the mode is set after the owner.
    FileOwnerRequest owner = {};
    owner.code = kIoctlSetFileOwner;
    owner.mode = 02640;
    // The first request names the present owner, so it works without root and tests the mode
    // alone.
    owner.uid = data.st_uid;
    owner.gid = data.st_gid;
    EXPECT_EQ(file->IOCTL(&owner), 0u);
    EXPECT_FALSE(file->error.Failed());
    ASSERT_EQ(stat(tmp.Join("f").c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 07777, 02640u);
    // Giving a file to another user normally needs root, so one branch checks a real change and
    // the other the refusal.
    if (geteuid() == 0) {
        owner.uid = 4321;
        owner.gid = 8765;
        file->IOCTL(&owner);
        EXPECT_FALSE(file->error.Failed());
        ASSERT_EQ(stat(tmp.Join("f").c_str(), &data), 0);
        EXPECT_EQ(data.st_uid, 4321u);
        EXPECT_EQ(data.st_gid, 8765u);
        EXPECT_EQ(data.st_mode & 07777, 02640u);
    } else {
        owner.uid = 0;
        file->IOCTL(&owner);
        EXPECT_TRUE(ErrorIs(file->error, {0x40014, 2201, kSource, "IOCTL", 615}));
    }
}

TEST_F(PosixFileTest, InodeFlags) {
    auto file = Create(u"f");
    int direct = 0;
    const int fd = open(tmp.Join("f").c_str(), O_RDONLY);
    // The direct call supplies the reference value and also tells whether the file system supports
    // these flags at all.
    const bool supported = ioctl(fd, FS_IOC_GETFLAGS, &direct) == 0;
    close(fd);
    FileFlagsRequest get = {};
    get.code = kIoctlGetFileFlags;
    // The upper half holds a marker, which would be lost if the request wrote all 64 bits.
    get.flags = 0xABCDEF0100000000;
    file->IOCTL(&get);
    if (!supported) {
        EXPECT_TRUE(ErrorIs(file->error, {0x40003, 2302, kSource, "IOCTL", 506}));
        GTEST_SKIP() << "the file system keeps no inode flags";
    }
    EXPECT_FALSE(file->error.Failed());
    // Only the low half of the field receives the flags.
    EXPECT_EQ(get.flags, 0xABCDEF0100000000 | static_cast<uint32_t>(direct));
    FileFlagsRequest set = {};
    set.code = kIoctlSetFileFlags;
    set.flags = static_cast<uint32_t>(direct) | FS_NOATIME_FL;
    file->IOCTL(&set);
    if (file->error.Failed()) {
        // The recorded line ties the failure to setting the flags, so a different failure is
        // reported before the skip.
        EXPECT_EQ(file->error.GetHead()->line, 516);
        GTEST_SKIP() << "setting inode flags is not permitted here";
    }
    // Cleared so that the bit checked below comes from the file and not from the earlier query.
    get.flags = 0;
    file->IOCTL(&get);
    EXPECT_NE(get.flags & FS_NOATIME_FL, 0u);
}

TEST_F(PosixFileTest, PunchingAHoleKeepsTheSize) {
    auto file = Create(u"f");
    const std::string block(1 << 20, 'x');
    ASSERT_TRUE(Write(*file, block.data(), block.size()));
    // Flushed so that the data has its blocks before they are counted; st_blocks could otherwise
    // be too low to show a drop.
    file->Flush();
    struct stat before, after;
    ASSERT_EQ(stat(tmp.Join("f").c_str(), &before), 0);
    FreeRangeRequest range = {};
    range.code = kIoctlFreeRange;
    range.offset = 0;
    range.length = 512 << 10;
    file->IOCTL(&range);
    if (file->error.GetCode() == 0x4000E) GTEST_SKIP() << "no hole punching here";
    EXPECT_FALSE(file->error.Failed());
    ASSERT_EQ(stat(tmp.Join("f").c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_LT(after.st_blocks, before.st_blocks);
    file->Rewind();
    // Starts as the old content, so a Read that stores nothing cannot pass for the zero of the
    // hole.
    char c = 'x';
    ASSERT_TRUE(Read(*file, &c, 1));
    EXPECT_EQ(c, '\0');
    // An invalid length gives the general write error, distinct from 0x4000E, which the test above
    // takes as missing support.
    range.length = -1;
    file->IOCTL(&range);
    EXPECT_TRUE(ErrorIs(file->error, {0x40003, 2302, kSource, "IOCTL", 525}));
}

TEST_F(PosixFileTest, SectorOfThePosition) {
    auto file = Create(u"f");
    const std::string data(16384, 'x');
    ASSERT_TRUE(Write(*file, data.data(), data.size()));
    file->Flush();
    const int fd = open(tmp.Join("f").c_str(), O_RDONLY);
    int block_size = 0;
    ASSERT_EQ(ioctl(fd, FIGETBSZ, &block_size), 0);
    const int per_block = block_size / 512;
    // FIBMAP takes the index of a block in the file and replaces it with the block's number on the
    // device.
    int block = 1;
    const bool mappable = ioctl(fd, FIBMAP, &block) == 0;
    // Saved at once, since close may change errno.
    const int map_error = errno;
    close(fd);
    // Byte 100 of sector 3 in block 1. With 4096-byte blocks that is 4096 + 1536 + 100 = 5732, and
    // 8 - 3 = 5 sectors are left, counting the one that holds the position.
    file->Seek(block_size + 3 * 512 + 100);
    GetSectorRequest request = {};
    request.code = kIoctlGetSector;
    // A marker that the request must overwrite with 0.
    request.flag = 9;
    const uint32_t left = file->IOCTL(&request);
    if (!mappable) {
        EXPECT_EQ(left, 0u);
        // Without the right to map blocks the refusal is an access error.
        const bool refused = map_error == EPERM || map_error == EACCES;
        EXPECT_TRUE(ErrorIs(file->error, {refused ? 0x40014u : 0x4000Eu, refused ? 2201u : 2275u,
                                          kSource, "IOCTL", 580}));
        GTEST_SKIP() << "blocks cannot be mapped here";
    }
    EXPECT_FALSE(file->error.Failed());
    EXPECT_EQ(left, static_cast<uint32_t>(per_block - 3));
    EXPECT_EQ(request.sectors_left, left);
    EXPECT_EQ(request.flag, 0);
    // Block numbers become 512-byte sectors: with 8 sectors per block, device block 1000 gives
    // 1000 * 8 + 3 = 8003.
    EXPECT_EQ(request.physical_sector, static_cast<uint64_t>(block) * per_block + 3);
}

}  // namespace
