/*
 * Exercises a lock layer in which descriptors of one process conflict with each other, unlike
 * plain POSIX record locks. Results are checked on two sides: what LinuxExRangeLock returns, and
 * which system locks probes for other processes run into. Descriptors come from GetDescriptor and
 * go back through LinuxExClose, which may keep one open while locks on its file remain. A random
 * run compares the layer with a simple reference table, and a last group sets the file system type
 * to cifs, where byte ranges depend on the directory of the file.
 */
#include "core/linex/filelock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/linex/filelock_detail.h"
#include "tests/support/assert_capture.h"
#include "tests/support/lock_probe.h"
#include "tests/support/temp_dir.h"

namespace {

using LinuxEx::GetDescriptor;
using LinuxEx::LinuxExClose;
using LinuxEx::LinuxExRangeLock;
using test_support::ProbeFlock;
using test_support::ProbeRecordLock;

// 0, or the errno of the failed call.
int Lock(int fd, short type, off_t start, off_t len, int command = F_SETLK) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = len;
    // Cleared so that an errno left by an earlier call is not reported as this one's. The default
    // command does not wait, so a conflict comes back as EAGAIN.
    errno = 0;
    return LinuxExRangeLock(fd, command, &lock) == 0 ? 0 : errno;
}

int Unlock(int fd, off_t start, off_t len) { return Lock(fd, F_UNLCK, start, len); }

// Asks the kernel, not the layer, so a descriptor that LinuxExClose has kept counts as open.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override { path_ = dir_.WriteFile("data", "0123456789"); }

    int Open(int flags = O_RDWR) {
        const int fd = GetDescriptor(path_.c_str(), flags, 0600);
        EXPECT_GE(fd, 0) << strerror(errno);
        return fd;
    }

    // Whether another process could write-lock the range now.
    bool OthersCanWrite(off_t start, off_t len) {
        // The probe has to act for another process, because the kernel does not treat a process's
        // own record locks as a conflict. A length of 0 reaches to the end of the file.
        return ProbeRecordLock(path_, F_WRLCK, start, len) == 0;
    }

    test_support::TempDir dir_;
    std::string path_;
};

TEST_F(FileLockTest, DescriptorsOfOneProcessConflict) {
    // Ranges are a start and a length: 0+10 covers bytes 0 to 9, so 10+5 beside it is free while
    // 9+1 hits its last byte. Length 0 runs from the start to the end of the file, however large,
    // so 0+0 covers byte 1 << 30 of a ten-byte file and 100+0 leaves byte 99 free.
    const struct Case {
        const char* name;
        short held_type;
        off_t held_start, held_len;
        short asked_type;
        off_t asked_start, asked_len;
        int expected;
    } kCases[] = {
        {"shared then overlapping exclusive", F_RDLCK, 0, 10, F_WRLCK, 5, 10, EAGAIN},
        {"shared then shared", F_RDLCK, 0, 10, F_RDLCK, 0, 10, 0},
        {"exclusive then shared", F_WRLCK, 0, 10, F_RDLCK, 9, 1, EAGAIN},
        {"exclusive then adjacent exclusive", F_WRLCK, 0, 10, F_WRLCK, 10, 5, 0},
        {"whole file then far byte", F_WRLCK, 0, 0, F_RDLCK, 1 << 30, 1, EAGAIN},
        {"far byte then whole file", F_RDLCK, 1 << 30, 1, F_WRLCK, 0, 0, EAGAIN},
        {"to the end from 100 then byte 99", F_WRLCK, 100, 0, F_WRLCK, 99, 1, 0},
    };
    for (const Case& c : kCases) {
        const int first = Open(), second = Open();
        EXPECT_EQ(Lock(first, c.held_type, c.held_start, c.held_len), 0) << c.name;
        EXPECT_EQ(Lock(second, c.asked_type, c.asked_start, c.asked_len), c.expected) << c.name;
        EXPECT_EQ(LinuxExClose(second), 0);
        EXPECT_EQ(LinuxExClose(first), 0);
    }
}

TEST_F(FileLockTest, OwnExclusiveRegionConflictsWithOwnNextRequest) {
    const int fd = Open();
    // A descriptor's own exclusive region is neither converted nor taken twice: a shared request
    // inside it and an exact repeat both fail, where fcntl would have granted them.
    EXPECT_EQ(Lock(fd, F_WRLCK, 0, 10), 0);
    EXPECT_EQ(Lock(fd, F_RDLCK, 5, 1), EAGAIN);
    EXPECT_EQ(Lock(fd, F_WRLCK, 0, 10), EAGAIN);
    EXPECT_EQ(LinuxExClose(fd), 0);
}

// A held region that starts before the request, with other regions between, still counts.
TEST_F(FileLockTest, ConflictWithARegionThatStartsFarBefore) {
    const int wide = Open(), narrow = Open(), asker = Open();
    // Held are bytes 0 to 99 and 10 to 14, asked are 50 to 59. The region that starts nearest
    // before 50 ends at 14, so a search that stopped there would miss the wide one.
    EXPECT_EQ(Lock(wide, F_RDLCK, 0, 100), 0);
    EXPECT_EQ(Lock(narrow, F_RDLCK, 10, 5), 0);
    EXPECT_EQ(Lock(asker, F_WRLCK, 50, 10), EAGAIN);
    // Nor does the unlock of a region inside it drop the system lock the wide one needs.
    EXPECT_EQ(Lock(asker, F_RDLCK, 50, 10), 0);
    EXPECT_EQ(Unlock(asker, 50, 10), 0);
    EXPECT_FALSE(OthersCanWrite(50, 10));
    for (int fd : {asker, narrow, wide}) EXPECT_EQ(LinuxExClose(fd), 0);
    EXPECT_TRUE(OthersCanWrite(0, 0));
}

TEST_F(FileLockTest, SubtractiveUnlockKeepsWhatOthersHold) {
    // The first two hold bytes 0 to 9, the third 5 to 24. After the first unlock the second
    // descriptor still covers byte 0; after the next one just 0 to 4 become free. A plain fcntl
    // unlock of 0+10 would have freed 5 to 9 as well.
    const int first = Open(), second = Open(), third = Open();
    EXPECT_EQ(Lock(first, F_RDLCK, 0, 10), 0);
    EXPECT_EQ(Lock(second, F_RDLCK, 0, 10), 0);
    EXPECT_EQ(Lock(third, F_RDLCK, 5, 20), 0);
    EXPECT_EQ(ProbeRecordLock(path_, F_RDLCK, 0, 0), 0);  // shared stays open to others
    EXPECT_EQ(Unlock(first, 0, 10), 0);
    EXPECT_FALSE(OthersCanWrite(0, 1));
    EXPECT_EQ(Unlock(second, 0, 10), 0);
    EXPECT_TRUE(OthersCanWrite(0, 5));
    EXPECT_FALSE(OthersCanWrite(5, 1));
    EXPECT_FALSE(OthersCanWrite(24, 1));
    EXPECT_EQ(Unlock(third, 5, 20), 0);
    EXPECT_TRUE(OthersCanWrite(0, 0));
    for (int fd : {first, second, third}) EXPECT_EQ(LinuxExClose(fd), 0);
}

TEST_F(FileLockTest, RepeatedSharedLockIsCounted) {
    const int fd = Open();
    EXPECT_EQ(Lock(fd, F_RDLCK, 2, 3), 0);
    // Two locks need two unlocks. The kernel keeps no such count, so the first unlock must not
    // reach it; a third finds no region and gives EINVAL.
    EXPECT_EQ(Lock(fd, F_RDLCK, 2, 3), 0);
    EXPECT_EQ(Unlock(fd, 2, 3), 0);
    EXPECT_FALSE(OthersCanWrite(2, 3));
    EXPECT_EQ(Unlock(fd, 2, 3), 0);
    EXPECT_TRUE(OthersCanWrite(2, 3));
    EXPECT_EQ(Unlock(fd, 2, 3), EINVAL);
    EXPECT_EQ(LinuxExClose(fd), 0);
}

TEST_F(FileLockTest, UnlockMustNameTheLockedRegionExactly) {
    const int fd = Open(), other = Open();
    EXPECT_EQ(Lock(fd, F_WRLCK, 0, 10), 0);
    // Too short, too long, and the right range on the wrong descriptor: each is refused and leaves
    // the lock as it was, where fcntl would have shrunk or dropped it.
    EXPECT_EQ(Unlock(fd, 0, 5), EINVAL);
    EXPECT_EQ(Unlock(fd, 0, 11), EINVAL);
    EXPECT_EQ(Unlock(other, 0, 10), EINVAL);
    EXPECT_FALSE(OthersCanWrite(0, 10));
    EXPECT_EQ(Unlock(fd, 0, 10), 0);
    for (int d : {other, fd}) EXPECT_EQ(LinuxExClose(d), 0);
}

TEST_F(FileLockTest, BadRequests) {
    const int fd = Open();
    // An unsupported whence or command gives EOPNOTSUPP, a bad range EINVAL. From INT64_MAX to the
    // end there are INT64_MAX - INT64_MAX = 0 bytes left to lock, and 10 + INT64_MAX passes the
    // largest offset.
    const struct Case {
        const char* name;
        int command;
        short whence;
        off_t start, len;
        int expected;
    } kCases[] = {
        {"whence SEEK_CUR", F_SETLK, SEEK_CUR, 0, 1, EOPNOTSUPP},
        {"whence SEEK_END", F_SETLKW, SEEK_END, 0, 1, EOPNOTSUPP},
        {"command F_GETLK", F_GETLK, SEEK_SET, 0, 1, EOPNOTSUPP},
        {"negative start", F_SETLK, SEEK_SET, -1, 1, EINVAL},
        {"to the end from the last offset", F_SETLK, SEEK_SET, INT64_MAX, 0, EINVAL},
        {"negative length", F_SETLK, SEEK_SET, 10, -5, EINVAL},
        {"past the largest offset", F_SETLK, SEEK_SET, 10, INT64_MAX, EINVAL},
    };
    for (const Case& c : kCases) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = c.whence;
        lock.l_start = c.start;
        lock.l_len = c.len;
        errno = 0;
        EXPECT_EQ(LinuxExRangeLock(fd, c.command, &lock), -1) << c.name;
        EXPECT_EQ(errno, c.expected) << c.name;
    }
    errno = 0;
    EXPECT_EQ(LinuxExRangeLock(fd, F_SETLK, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);
    // Nothing was recorded: the whole file is still free.
    EXPECT_TRUE(OthersCanWrite(0, 0));
    EXPECT_EQ(LinuxExClose(fd), 0);
}

TEST_F(FileLockTest, PlainDescriptorsAreNotKnown) {
    const int plain = open(path_.c_str(), O_RDWR);
    ASSERT_GE(plain, 0);
    // The layer knows descriptors from GetDescriptor, not from open(), so it answers EBADF
    // although the kernel has this one open. LinuxExClose leaves it alone, and the test closes it
    // itself.
    EXPECT_EQ(Lock(plain, F_RDLCK, 0, 1), EBADF);
    errno = 0;
    EXPECT_EQ(LinuxExClose(plain), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(IsOpen(plain));
    close(plain);
}

TEST_F(FileLockTest, OpenErrorsAndCreation) {
    const std::string missing = dir_.Join("missing");
    errno = 0;
    EXPECT_EQ(GetDescriptor(missing.c_str(), O_RDWR, 0600), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(access(missing.c_str(), F_OK), 0);
    const int created = GetDescriptor(missing.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(created, 0);
    errno = 0;
    EXPECT_EQ(GetDescriptor(missing.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(LinuxExClose(created), 0);
}

TEST_F(FileLockTest, DescriptorIsKeptWhileOthersHoldLocksAndReused) {
    const int holder = Open();
    // POSIX drops a process's record locks on a file as soon as it closes any descriptor of that
    // file. The layer therefore puts off the real close while a lock remains, and this lock
    // creates that situation.
    EXPECT_EQ(Lock(holder, F_RDLCK, 0, 1), 0);
    const int reader = Open(O_RDONLY);
    char buffer[4];
    // Moves the offset to 4, so that the offset 0 seen after the reuse proves a rewind.
    ASSERT_EQ(read(reader, buffer, 4), 4);
    EXPECT_EQ(LinuxExClose(reader), 0);
    EXPECT_TRUE(IsOpen(reader));
    // Closing it for real would have dropped the holder's system lock.
    EXPECT_FALSE(OthersCanWrite(0, 1));

    const int again = Open(O_RDONLY);
    EXPECT_EQ(again, reader);
    EXPECT_EQ(lseek(again, 0, SEEK_CUR), 0);
    // Another access mode, or a create, opens afresh.
    const int writer = Open(O_WRONLY);
    EXPECT_NE(writer, reader);
    // Closed first, so that a kept read-only descriptor is there to be reused; without that, a
    // different number below would not show that O_CREAT rules reuse out.
    EXPECT_EQ(LinuxExClose(again), 0);
    const int created = Open(O_RDONLY | O_CREAT);
    EXPECT_NE(created, reader);

    EXPECT_EQ(LinuxExClose(created), 0);
    EXPECT_TRUE(IsOpen(reader));
    EXPECT_TRUE(IsOpen(created));  // kept as well: the lock is still held

    // The first release after the last lock closes every kept descriptor of the file.
    EXPECT_EQ(Unlock(holder, 0, 1), 0);
    // No lock is left, so this close is a real one and takes the kept reader and created with it.
    EXPECT_EQ(LinuxExClose(writer), 0);
    for (int fd : {reader, created, writer}) EXPECT_FALSE(IsOpen(fd)) << fd;
    EXPECT_EQ(LinuxExClose(holder), 0);
    EXPECT_FALSE(IsOpen(holder));
}

TEST_F(FileLockTest, ReusedDescriptorFollowsTruncAndAppend) {
    const int holder = Open(O_RDONLY);
    EXPECT_EQ(Lock(holder, F_RDLCK, 0, 1), 0);

    const int appender = Open(O_WRONLY | O_APPEND);
    ASSERT_EQ(write(appender, "+", 1), 1);
    EXPECT_EQ(LinuxExClose(appender), 0);
    EXPECT_EQ(test_support::ReadFileOrDie(path_), "0123456789+");

    // Without O_APPEND the A must land at offset 0. Had the old flag or the old offset survived
    // the reuse, it would follow the +.
    const int overwriter = Open(O_WRONLY);
    EXPECT_EQ(overwriter, appender);
    ASSERT_EQ(write(overwriter, "A", 1), 1);
    EXPECT_EQ(test_support::ReadFileOrDie(path_), "A123456789+");
    EXPECT_EQ(LinuxExClose(overwriter), 0);

    // A reused descriptor does not pass through open() again, so the emptying that O_TRUNC asks
    // for has to be done separately.
    const int truncater = Open(O_WRONLY | O_TRUNC | O_APPEND);
    EXPECT_EQ(truncater, appender);
    EXPECT_EQ(test_support::ReadFileOrDie(path_), "");
    ASSERT_EQ(write(truncater, "xy", 2), 2);
    EXPECT_EQ(LinuxExClose(truncater), 0);
    EXPECT_EQ(test_support::ReadFileOrDie(path_), "xy");

    EXPECT_EQ(Unlock(holder, 0, 1), 0);
    EXPECT_EQ(LinuxExClose(holder), 0);
    EXPECT_FALSE(IsOpen(appender));
}

// Closing releases every count, also of a shared region taken several times.
TEST_F(FileLockTest, CloseReleasesEveryCountOfEveryRegion) {
    const int fd = Open(), other = Open();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Lock(fd, F_RDLCK, 0, 10), 0);
    EXPECT_EQ(Lock(fd, F_WRLCK, 20, 5), 0);
    EXPECT_EQ(LinuxExClose(fd), 0);
    EXPECT_FALSE(IsOpen(fd));
    EXPECT_TRUE(OthersCanWrite(0, 0));
    EXPECT_EQ(Lock(other, F_WRLCK, 0, 0), 0);
    EXPECT_EQ(LinuxExClose(other), 0);
}

TEST_F(FileLockTest, OtherProcessesSeeTheSystemLocks) {
    const int fd = Open();
    EXPECT_EQ(Lock(fd, F_WRLCK, 0, 4), 0);
    EXPECT_EQ(ProbeRecordLock(path_, F_RDLCK, 3, 1), EAGAIN);
    EXPECT_EQ(ProbeRecordLock(path_, F_WRLCK, 4, 4), 0);
    EXPECT_EQ(Unlock(fd, 0, 4), 0);
    EXPECT_EQ(Lock(fd, F_RDLCK, 0, 0), 0);
    EXPECT_EQ(ProbeRecordLock(path_, F_RDLCK, 100, 1), 0);
    EXPECT_EQ(ProbeRecordLock(path_, F_WRLCK, 100, 1), EAGAIN);
    EXPECT_EQ(LinuxExClose(fd), 0);
    EXPECT_TRUE(OthersCanWrite(0, 0));
}

// The lock table as the rules state them, region by region, for comparison with the layer on
// many regions of three descriptors.
class ReferenceLockTable {
public:
    // 0 or the errno the layer must give.
    int Lock(int fd, bool exclusive, int64_t start, int64_t len) {
        for (const auto& [key, held] : regions_) {
            const auto& [held_start, held_len, owner] = key;
            (void)owner;
            // Two ranges overlap when each starts before the other ends: 0+10 and 5+10 do, as 0 <
            // 15 and 5 < 10. A region to the end of the file comes in with length INT64_MAX -
            // start, so the sums do not overflow. The owner is ignored because a descriptor also
            // conflicts with itself.
            const bool overlaps = held_start < start + len && start < held_start + held_len;
            if (overlaps && (exclusive || held.exclusive)) return EAGAIN;
        }
        // An entry already under this key is shared, and so is the request, or the loop would have
        // refused it; a count above 1 therefore occurs for shared regions alone.
        Held& held = regions_[{start, len, fd}];
        held.exclusive = exclusive;
        ++held.count;
        return 0;
    }
    int Unlock(int fd, int64_t start, int64_t len) {
        const auto it = regions_.find({start, len, fd});
        if (it == regions_.end()) return EINVAL;
        if (--it->second.count == 0) regions_.erase(it);
        return 0;
    }
    void Close(int fd) {
        for (auto it = regions_.begin(); it != regions_.end();)
            it = std::get<2>(it->first) == fd ? regions_.erase(it) : std::next(it);
    }
    // What other processes must see of the first `count` bytes (as SystemLockMap gives it).
    std::string Map(int64_t count) const {
        std::string map(static_cast<size_t>(count), '-');
        for (const auto& [key, held] : regions_) {
            const auto& [start, len, owner] = key;
            (void)owner;
            // Clips a region that runs past `count`. Overlapping shared regions leave a single R,
            // and W takes precedence.
            for (int64_t at = start; at < count && at - start < len; ++at)
                if (held.exclusive || map[at] == '-') map[at] = held.exclusive ? 'W' : 'R';
        }
        return map;
    }
    // A held region of the descriptor, or false.
    bool Pick(int fd, uint32_t choice, std::tuple<int64_t, int64_t, int>& region) const {
        std::vector<std::tuple<int64_t, int64_t, int>> own;
        for (const auto& entry : regions_)
            if (std::get<2>(entry.first) == fd) own.push_back(entry.first);
        if (own.empty()) return false;
        region = own[choice % own.size()];
        return true;
    }
    size_t size() const { return regions_.size(); }

private:
    struct Held {
        bool exclusive = false;
        int count = 0;
    };
    // Keyed by start, length and owning descriptor, so an unlock has to name these three exactly
    // to find its region.
    std::map<std::tuple<int64_t, int64_t, int>, Held> regions_;
};

// Random locks, repeated shared locks, exact and inexact unlocks and closes over hundreds of
// regions: every result, and at checkpoints the system locks other processes see (the
// subtractive unlock), match the reference table.
TEST_F(FileLockTest, ManyRegionsFollowTheReferenceTable) {
    constexpr int64_t kSpan = 3000;
    // The fixed seed repeats the same sequence on each run, so a failing step can be reached
    // again.
    std::mt19937 random(107);
    ReferenceLockTable reference;
    int fds[3] = {Open(), Open(), Open()};
    size_t most = 0;
    for (int step = 0; step < 6000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int slot = static_cast<int>(random() % 3);
        const int fd = fds[slot];
        // About 70 steps in 100 lock and nearly 30 unlock. A close needs action 99 and then a 1 in
        // 4 chance, so about 15 occur in 6000 steps; more of them would keep regions from piling
        // up.
        const uint32_t action = random() % 100;
        std::tuple<int64_t, int64_t, int> held;
        if (action < 70) {
            const bool exclusive = random() % 5 < 2;
            int64_t start = random() % kSpan;
            int64_t len = random() % 16 == 0 ? 1 + random() % 100 : 1 + random() % 3;
            off_t asked_len = static_cast<off_t>(len);
            if (random() % 400 == 0) {
                // To the end of the file.
                asked_len = 0;
                // The layer is asked with length 0, the reference with the bytes left up to
                // INT64_MAX; both mean the same region. A picked region is translated back the
                // same way below.
                len = INT64_MAX - start;
            }
            if (random() % 4 == 0 && reference.Pick(fd, random(), held)) {
                // The same region again.
                std::tie(start, len, std::ignore) = held;
                asked_len = len == INT64_MAX - start ? 0 : static_cast<off_t>(len);
            }
            ASSERT_EQ(Lock(fd, exclusive ? F_WRLCK : F_RDLCK, start, asked_len),
                      reference.Lock(fd, exclusive, start, len))
                << (exclusive ? "exclusive " : "shared ") << start << "+" << len;
        } else if (action < 99 || random() % 4 != 0) {
            int64_t start = random() % kSpan, len = 1 + random() % 4;
            if (random() % 5 != 0 && reference.Pick(fd, random(), held))
                std::tie(start, len, std::ignore) = held;
            const off_t asked_len = len == INT64_MAX - start ? 0 : static_cast<off_t>(len);
            ASSERT_EQ(Unlock(fd, start, asked_len), reference.Unlock(fd, start, len))
                << "unlock " << start << "+" << len;
        } else {
            ASSERT_EQ(LinuxExClose(fd), 0);
            // The reference must forget the descriptor before Open, which may return the same
            // number again.
            reference.Close(fd);
            fds[slot] = Open();
        }
        most = std::max(most, reference.size());
        // Steps 499, 999 and so on up to 5999 give 12 comparisons. The 10 extra bytes take in the
        // ends of short regions that start just below kSpan.
        if (step % 500 == 499) {
            ASSERT_EQ(test_support::SystemLockMap(path_, kSpan + 10), reference.Map(kSpan + 10));
        }
    }
    // Guards the test itself: with few regions held at once, the comparisons would say little.
    EXPECT_GE(most, 300u) << most;
    for (int fd : fds) EXPECT_EQ(LinuxExClose(fd), 0);
    EXPECT_TRUE(OthersCanWrite(0, 0));
}

// Runs with the file system type forced to the number that FileSystemTypeName calls cifs. The
// setting lives outside the fixture object, so TearDown resets it to keep it from reaching later
// tests.
class CifsFileLockTest : public FileLockTest {
protected:
    void SetUp() override {
        FileLockTest::SetUp();
        LinuxEx::detail::SetFileSystemTypeForTest(0xFF534D42);
    }
    void TearDown() override { LinuxEx::detail::SetFileSystemTypeForTest(0); }
};

// Outside the program's own mount directories only whole-file locks work, through flock.
TEST_F(CifsFileLockTest, WholeFileOnlyOutsideOwnMountDirectories) {
    const int fd = Open(), other = Open();
    EXPECT_EQ(Lock(fd, F_RDLCK, 0, 1), EOPNOTSUPP);
    EXPECT_EQ(Lock(fd, F_RDLCK, 0, 0), 0);
    EXPECT_EQ(Lock(other, F_WRLCK, 0, 0), EAGAIN);
    // The system lock is now a shared flock, so others may still take LOCK_SH but not LOCK_EX.
    EXPECT_EQ(ProbeFlock(path_, LOCK_EX), EAGAIN);
    EXPECT_EQ(ProbeFlock(path_, LOCK_SH), 0);
    EXPECT_TRUE(OthersCanWrite(0, 0));  // no record lock is taken
    EXPECT_EQ(Unlock(fd, 0, 0), 0);
    EXPECT_EQ(ProbeFlock(path_, LOCK_EX), 0);
    for (int d : {other, fd}) EXPECT_EQ(LinuxExClose(d), 0);
}

TEST_F(CifsFileLockTest, ByteRangesInOwnMountDirectories) {
    // A writable array, as mkdtemp overwrites the six X in place. The layer takes this directory
    // for one of the program's own, so the one-byte lock works and shows up as a record lock.
    char mount_dir[] = "/tmp/.mnt_net_XXXXXX";
    ASSERT_NE(mkdtemp(mount_dir), nullptr);
    const std::string file = std::string(mount_dir) + "/share-file";
    const int fd = GetDescriptor(file.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Lock(fd, F_WRLCK, 0, 1), 0);
    EXPECT_EQ(ProbeRecordLock(file, F_WRLCK, 0, 1), EAGAIN);
    EXPECT_EQ(Unlock(fd, 0, 1), 0);
    EXPECT_EQ(ProbeRecordLock(file, F_WRLCK, 0, 1), 0);
    EXPECT_EQ(LinuxExClose(fd), 0);
    unlink(file.c_str());
    rmdir(mount_dir);
}

// A directory whose name only begins like the program's mount directories is not one.
TEST_F(CifsFileLockTest, LookalikeMountDirectoryIsNotOwn) {
    // Same beginning as the directory above, but with more than six characters after it; the
    // process id keeps parallel runs apart.
    const std::string mount_dir = "/tmp/.mnt_net_lookalike" + std::to_string(getpid());
    ASSERT_EQ(mkdir(mount_dir.c_str(), 0700), 0);
    const std::string file = mount_dir + "/share-file";
    const int fd = GetDescriptor(file.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Lock(fd, F_WRLCK, 0, 1), EOPNOTSUPP);
    EXPECT_EQ(LinuxExClose(fd), 0);
    unlink(file.c_str());
    rmdir(mount_dir.c_str());
}

TEST_F(CifsFileLockTest, RelativePathIsReported) {
    test_support::AssertCapture capture;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The relative name has to resolve in the test's directory: the open still succeeds, and the
    // path is merely reported. The old directory is restored before the descriptor is checked.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    const int fd = GetDescriptor("data", O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(LinuxExClose(fd), 0);
    const auto reports = capture.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("path[0] == '/', file core/linex/filelock"), std::string::npos)
        << reports[0];
}

}  // namespace
