// Reading, updating, replacing and removing a registry file under the locks on its first byte
// and on its temporary file, also when a saver replaces the file while others wait.
#include "core/common/registry/file_accessor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>

#include "core/include/file/file.h"
#include "tests/core/common/registry/lock_refusing_dir.h"
#include "tests/support/error_expect.h"
#include "tests/support/lock_probe.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"

namespace {

using Common::Registry::FileAccessor;
using Common::Registry::MakeFileAccessor;
using Clock = std::chrono::steady_clock;

// A forked saver: locks byte 0 of `path` exclusively, then after `hold_ms` puts a new file with
// `content` in its place (or, with an empty content, removes it) and exits, which releases the
// lock of the old file. Returns once the lock is held.
pid_t ReplaceUnderLockInChild(const std::string& path, const std::string& content, int hold_ms) {
    // The lock belongs to the old file, not to its name. Whoever waits for it therefore gets a
    // lock on a file that is no longer at the path, which is the situation the tests need.
    return test_support::HoldRecordLockInChild(path, 0, 1, hold_ms, [&] {
        // Empty content stands for removal, so this helper cannot put an empty file in place.
        if (content.empty()) return unlink(path.c_str()) == 0;
        const std::string temp = path + ".new";
        const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        return out >= 0 && write(out, content.data(), content.size()) == ssize_t(content.size()) &&
               rename(temp.c_str(), path.c_str()) == 0;
    });
}

std::unique_ptr<FileAccessor> Accessor(const test_support::TempDir& dir,
                                       const char16_t* name = u"Global.config") {
    // Each call opens the directory anew, so accessors made here share nothing but the files on
    // disk. The tests use the result as a temporary, and the files it opened stay usable after it
    // is gone.
    return MakeFileAccessor(test_support::OpenRealDir(dir.path()), name);
}

TEST(FileAccessorTest, OpenForReadHoldsASharedLockOnTheFirstByte) {
    test_support::TempDir dir;
    const std::string path = dir.WriteFile("Global.config", "<registry name=\"Global\" />");
    auto accessor = MakeFileAccessor(test_support::OpenRealDir(dir.path()), u"Global.config");
    std::unique_ptr<ri_file> file;
    ASSERT_FALSE(accessor->OpenForRead(file).Failed());
    ASSERT_NE(file, nullptr);
    // An exclusive lock is refused while a shared one is granted, so other readers may come in but
    // savers wait.
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_WRLCK, 0, 1), EAGAIN);
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_RDLCK, 0, 1), 0);
    // Length 0 means up to the end of the file: the bytes from the second one on stay unlocked.
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_WRLCK, 1, 0), 0);
    EXPECT_EQ(test_support::ReadToEnd(*file), "<registry name=\"Global\" />");
    file.reset();
    // The lock lives as long as the file object, so holding on to the object blocks savers.
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_WRLCK, 0, 1), 0);
}

TEST(FileAccessorTest, OpenForReadWaitsForASaver) {
    test_support::TempDir dir;
    const std::string path = dir.WriteFile("Global.config", "data");
    auto accessor = MakeFileAccessor(test_support::OpenRealDir(dir.path()), u"Global.config");
    // Taken before the child locks, so the measured time covers the whole 300 ms hold; the limit
    // of 250 ms leaves room for timer differences.
    const auto start = std::chrono::steady_clock::now();
    const pid_t saver = test_support::HoldRecordLockInChild(path, 0, 1, 300);
    ASSERT_GT(saver, 0);
    std::unique_ptr<ri_file> file;
    ASSERT_FALSE(accessor->OpenForRead(file).Failed());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_TRUE(test_support::ReapChild(saver));
    EXPECT_EQ(test_support::ReadToEnd(*file), "data");
}

TEST(FileAccessorTest, FailuresToOpenAreReturned) {
    test_support::TempDir dir;
    auto missing = MakeFileAccessor(test_support::OpenRealDir(dir.path()), u"Missing.config");
    std::unique_ptr<ri_file> file;
    // A missing file has a code of its own, which lets callers tell it from a file that exists but
    // cannot be opened.
    EXPECT_EQ(missing->OpenForRead(file).GetCode(), kFileErrorNotFound);
    EXPECT_EQ(file, nullptr);
    // The directory object is left without an error: the next open works.
    dir.WriteFile("Missing.config", "now");
    EXPECT_FALSE(missing->OpenForRead(file).Failed());
    EXPECT_NE(file, nullptr);

    const std::string not_dir = dir.WriteFile("plain", "");
    // The directory here is a plain file, so the open fails for a reason other than a missing
    // entry.
    auto below_file = MakeFileAccessor(test_support::OpenRealDir(not_dir), u"Global.config");
    std::unique_ptr<ri_file> none;
    const Common::Error error = below_file->OpenForRead(none);
    EXPECT_TRUE(error.Failed());
    // Reporting this as not found would make a broken path look like a key that was never saved.
    EXPECT_NE(error.GetCode(), kFileErrorNotFound);
    EXPECT_EQ(none, nullptr);
}

TEST(FileAccessorTest, OpenForUpdateLocksAndCreatesWithoutTruncating) {
    test_support::TempDir dir;
    const std::string path = dir.Join("Global.config");
    // The mask applies to the whole process. It is put back before the first assertion, because a
    // failing ASSERT leaves the test at once.
    const mode_t mask = umask(027);
    std::unique_ptr<rio_file> file;
    const Common::Error created = Accessor(dir)->OpenForUpdate(file);
    umask(mask);
    ASSERT_FALSE(created.Failed());
    struct stat data;
    ASSERT_EQ(stat(path.c_str(), &data), 0);
    // A requested mode of 0666 less the mask 027 gives 0640.
    EXPECT_EQ(data.st_mode & 07777, 0640u);
    EXPECT_EQ(data.st_size, 0);
    // Even a shared lock is refused, so the file is held exclusively, again on its first byte
    // alone.
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_RDLCK, 0, 1), EAGAIN);
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_WRLCK, 1, 0), 0);
    ASSERT_TRUE(Write(*file, "content", 7));
    file.reset();
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_WRLCK, 0, 1), 0);
    // The second open finds the file already there and must keep its content; truncating on open
    // would destroy the data before a save has anything to replace it with.
    ASSERT_FALSE(Accessor(dir)->OpenForUpdate(file).Failed());
    EXPECT_EQ(test_support::ReadToEnd(*file), "content");
}

TEST(FileAccessorTest, OpensThatWaitedForASaverSeeTheFileItPutInPlace) {
    test_support::TempDir dir;
    const std::string path = dir.WriteFile("Global.config", "old");
    {
        // The open below waits on "old" while the child renames "new" over it. Once it gets the
        // lock it has to notice that the name now leads to another file and open that one, or it
        // would read "old".
        const pid_t saver = ReplaceUnderLockInChild(path, "new", 200);
        ASSERT_GT(saver, 0);
        std::unique_ptr<ri_file> file;
        ASSERT_FALSE(Accessor(dir)->OpenForRead(file).Failed());
        EXPECT_TRUE(test_support::ReapChild(saver));
        EXPECT_EQ(test_support::ReadToEnd(*file), "new");
    }
    {
        // The reader's file was released with the block above; its shared lock would otherwise
        // keep this child from locking the first byte.
        const pid_t saver = ReplaceUnderLockInChild(path, "newer", 200);
        ASSERT_GT(saver, 0);
        std::unique_ptr<rio_file> file;
        ASSERT_FALSE(Accessor(dir)->OpenForUpdate(file).Failed());
        EXPECT_TRUE(test_support::ReapChild(saver));
        EXPECT_EQ(test_support::ReadToEnd(*file), "newer");
        // The lock is on the file at the name.
        EXPECT_EQ(test_support::ProbeRecordLock(path, F_RDLCK, 0, 1), EAGAIN);
    }
    // A file removed while the open waited: a reader finds nothing, a saver makes a new one.
    const pid_t remover = ReplaceUnderLockInChild(path, "", 100);
    ASSERT_GT(remover, 0);
    std::unique_ptr<ri_file> none;
    // The lock was granted on a file that no longer has a name. Reading it would bring back
    // removed content, so the open reports that nothing is there.
    EXPECT_EQ(Accessor(dir)->OpenForRead(none).GetCode(), kFileErrorNotFound);
    EXPECT_TRUE(test_support::ReapChild(remover));
    EXPECT_EQ(none, nullptr);
    // The child needs an existing file to lock and then remove.
    dir.WriteFile("Global.config", "again");
    const pid_t second = ReplaceUnderLockInChild(path, "", 100);
    ASSERT_GT(second, 0);
    std::unique_ptr<rio_file> file;
    ASSERT_FALSE(Accessor(dir)->OpenForUpdate(file).Failed());
    EXPECT_TRUE(test_support::ReapChild(second));
    // An empty file shows that the saver did not go on with the removed one, which held "again";
    // the probe after it shows the lock is on the new file at the path.
    EXPECT_EQ(test_support::ReadToEnd(*file), "");
    EXPECT_EQ(test_support::ProbeRecordLock(path, F_RDLCK, 0, 1), EAGAIN);
}

// A temporary file left behind is never written again: whoever opened it keeps reading only
// what it held. The new one can be opened by its owner alone.
TEST(FileAccessorTest, TheTemporaryFileIsMadeAnewOnceItsHolderLetsGo) {
    test_support::TempDir dir;
    const std::string temp = dir.WriteFile("Global.config.tmp", "left over");
    ASSERT_EQ(chmod(temp.c_str(), 0644), 0);
    // Opened before the temporary file is replaced, this descriptor stays on the old file and
    // later shows whether that one was written to.
    const int earlier = open(temp.c_str(), O_RDONLY);
    ASSERT_GE(earlier, 0);
    const auto start = Clock::now();
    // Length 0 locks the temporary file as a whole, while the registry file itself is locked on
    // its first byte only.
    const pid_t other = test_support::HoldRecordLockInChild(temp, 0, 0, 300);
    ASSERT_GT(other, 0);
    std::unique_ptr<rio_file> file;
    ASSERT_FALSE(Accessor(dir)->CreateTemp(file).Failed());
    // The leftover is not replaced while another process still holds its lock, as that process may
    // be in the middle of a save.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_TRUE(test_support::ReapChild(other));
    EXPECT_EQ(file->Size(), 0u);
    struct stat data;
    ASSERT_EQ(stat(temp.c_str(), &data), 0);
    // The leftover had mode 0644, so 0600 cannot come from keeping the old file.
    EXPECT_EQ(data.st_mode & 07777, 0600u);
    EXPECT_EQ(test_support::ProbeRecordLock(temp, F_RDLCK, 0, 0), EAGAIN);
    ASSERT_TRUE(Write(*file, "new", 3));
    char seen[16] = {};
    // Nine bytes are the length of "left over". Had the old file been emptied and used again, this
    // read would give the three bytes of "new". The zeroed buffer ends the string.
    EXPECT_EQ(pread(earlier, seen, sizeof seen, 0), 9);
    EXPECT_STREQ(seen, "left over");
    close(earlier);
    // The temporary file is still open here, so putting it in place does not need its holder to
    // close it first.
    ASSERT_FALSE(Accessor(dir)->ReplaceWithTemp().Failed());
    EXPECT_EQ(test_support::ReadFileOrDie(dir.Join("Global.config")), "new");
    EXPECT_EQ(access(temp.c_str(), F_OK), -1);
    // The replacement used up the temporary file, so a second one finds nothing to move.
    EXPECT_EQ(Accessor(dir)->ReplaceWithTemp().GetCode(), kFileErrorNotFound);

    // The copy of a save that failed goes.
    ASSERT_FALSE(Accessor(dir)->CreateTemp(file).Failed());
    EXPECT_FALSE(Accessor(dir)->RemoveTemp().Failed());
    EXPECT_EQ(access(temp.c_str(), F_OK), -1);
    // Removing an absent temporary file succeeds, so cleaning up after a failed save may be
    // repeated.
    EXPECT_FALSE(Accessor(dir)->RemoveTemp().Failed());
}

// A link in the temporary file's place is neither followed nor removed: the save fails.
TEST(FileAccessorTest, ALinkInPlaceOfTheTemporaryFileIsNeverFollowed) {
    test_support::TempDir dir;
    const std::string temp = dir.Join("Global.config.tmp");
    const std::string target = dir.WriteFile("target", "kept");
    // One link leads to an existing file and the other to nothing. An ordinary creating open would
    // write through the first and make a new file through the second.
    for (const std::string& to : {target, dir.Join("nowhere")}) {
        ASSERT_EQ(symlink(to.c_str(), temp.c_str()), 0);
        std::unique_ptr<rio_file> file;
        EXPECT_TRUE(Accessor(dir)->CreateTemp(file).Failed()) << to;
        EXPECT_EQ(file, nullptr);
        char link[PATH_MAX] = {};
        // Reading the link gives a target of the original length, so the link is still there. One
        // byte of the buffer is kept free because readlink does not end the string.
        EXPECT_EQ(readlink(temp.c_str(), link, sizeof link - 1), ssize_t(to.size())) << to;
        ASSERT_EQ(unlink(temp.c_str()), 0);
    }
    // Neither target was touched: the existing file keeps its content and the missing one was not
    // created.
    EXPECT_EQ(test_support::ReadFileOrDie(target), "kept");
    EXPECT_EQ(access(dir.Join("nowhere").c_str(), F_OK), -1);
}

TEST(FileAccessorTest, RemovingTakesTheExclusiveLock) {
    test_support::TempDir dir;
    const std::string path = dir.WriteFile("Global.config", "x");
    const auto start = Clock::now();
    // The removal has to wait for this child's lock on the first byte, so a file is not taken away
    // while another process works on it.
    const pid_t reader = test_support::HoldRecordLockInChild(path, 0, 1, 300);
    ASSERT_GT(reader, 0);
    ASSERT_FALSE(Accessor(dir)->Remove().Failed());
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_TRUE(test_support::ReapChild(reader));
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    // The file is gone already, and that counts as success.
    EXPECT_FALSE(Accessor(dir)->Remove().Failed());
    // What cannot be removed is reported.
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    EXPECT_TRUE(Accessor(dir)->Remove().Failed());
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
}

TEST(FileAccessorTest, FilesWithoutLocksAreUsedUnlocked) {
    test_support::TempDir dir;
    dir.WriteFile("Global.config", "old");
    // The directory object is given the error code with which its locks fail. This code means
    // working on without a lock, while the other one used below is passed on to the caller.
    auto accessor = MakeFileAccessor(
        std::make_unique<registry_test::LockRefusingDir>(dir.path(), 0x4000E), u"Global.config");
    std::unique_ptr<ri_file> read;
    ASSERT_FALSE(accessor->OpenForRead(read).Failed());
    EXPECT_EQ(test_support::ReadToEnd(*read), "old");
    std::unique_ptr<rio_file> update;
    ASSERT_FALSE(accessor->OpenForUpdate(update).Failed());
    std::unique_ptr<rio_file> temp;
    ASSERT_FALSE(accessor->CreateTemp(temp).Failed());
    ASSERT_TRUE(Write(*temp, "new", 3));
    // Released before the replacement, so the new content is complete when it takes over the name.
    temp.reset();
    ASSERT_FALSE(accessor->ReplaceWithTemp().Failed());
    EXPECT_EQ(test_support::ReadFileOrDie(dir.Join("Global.config")), "new");

    // Any other failure of a lock is one of the open.
    auto refused = MakeFileAccessor(
        std::make_unique<registry_test::LockRefusingDir>(dir.path(), 0x40017), u"Global.config");
    // The code of the failed lock comes back unchanged from each of the four operations that lock.
    EXPECT_EQ(refused->OpenForRead(read).GetCode(), 0x40017u);
    EXPECT_EQ(refused->OpenForUpdate(update).GetCode(), 0x40017u);
    EXPECT_EQ(refused->CreateTemp(temp).GetCode(), 0x40017u);
    EXPECT_EQ(refused->Remove().GetCode(), 0x40017u);
    // The refused removal and the refused temporary file left the registry file as it was.
    EXPECT_EQ(test_support::ReadFileOrDie(dir.Join("Global.config")), "new");
}

}  // namespace
