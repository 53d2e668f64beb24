// Waiting lock requests and many threads and processes at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/linex/filelock.h"
#include "tests/support/lock_probe.h"
#include "tests/support/temp_dir.h"

namespace {

using LinuxEx::GetDescriptor;
using LinuxEx::LinuxExClose;
using LinuxEx::LinuxExRangeLock;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

int Lock(int fd, short type, off_t start, off_t len, int command) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = len;
    return LinuxExRangeLock(fd, command, &lock) == 0 ? 0 : errno;
}

int Unlock(int fd, off_t start, off_t len) { return Lock(fd, F_UNLCK, start, len, F_SETLK); }

// A request on its own thread; done tells when it returned.
class Waiter {
public:
    Waiter(int fd, short type, off_t start, off_t len)
        : thread_([=] {
              result_ = Lock(fd, type, start, len, F_SETLKW);
              done_ = true;
          }) {}
    ~Waiter() { thread_.join(); }

    bool done() const { return done_; }
    // Waits up to a second for the request to return.
    int Result() {
        for (int i = 0; i < 100 && !done_; ++i) std::this_thread::sleep_for(milliseconds(10));
        return done_ ? result_.load() : -1;
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<int> result_{-1};
    std::thread thread_;
};

// Long enough for a waiting request to have blocked.
void Settle() { std::this_thread::sleep_for(milliseconds(100)); }

class FileLockWaitTest : public ::testing::Test {
protected:
    void SetUp() override { path_ = dir_.WriteFile("data", "0123456789"); }
    int Open() {
        const int fd = GetDescriptor(path_.c_str(), O_RDWR, 0);
        EXPECT_GE(fd, 0);
        return fd;
    }

    test_support::TempDir dir_;
    std::string path_;
};

TEST_F(FileLockWaitTest, WaiterGoesWhenTheHolderUnlocksOrCloses) {
    for (const bool by_close : {false, true}) {
        const int holder = Open(), asker = Open();
        ASSERT_EQ(Lock(holder, F_WRLCK, 0, 10, F_SETLK), 0);
        {
            Waiter waiter(asker, F_WRLCK, 5, 10);
            Settle();
            EXPECT_FALSE(waiter.done()) << by_close;
            EXPECT_EQ(by_close ? LinuxExClose(holder) : Unlock(holder, 0, 10), 0);
            EXPECT_EQ(waiter.Result(), 0) << by_close;
        }
        // The waiter took the system lock itself.
        EXPECT_EQ(test_support::ProbeRecordLock(path_, F_RDLCK, 5, 10), EAGAIN);
        if (!by_close) {
            EXPECT_EQ(LinuxExClose(holder), 0);
        }
        EXPECT_EQ(LinuxExClose(asker), 0);
    }
}

// Each removal of a region lets at most one waiter go, the oldest that no longer conflicts.
TEST_F(FileLockWaitTest, SharedWaitersBehindAnExclusiveHolderGoOneByOne) {
    const int holder = Open(), first = Open(), second = Open();
    ASSERT_EQ(Lock(holder, F_WRLCK, 0, 10, F_SETLK), 0);
    Waiter a(first, F_RDLCK, 0, 10);
    Settle();
    Waiter b(second, F_RDLCK, 0, 10);
    Settle();
    EXPECT_EQ(Unlock(holder, 0, 10), 0);
    EXPECT_EQ(a.Result(), 0);
    Settle();
    EXPECT_FALSE(b.done());
    // Any later removal lets the next one go.
    ASSERT_EQ(Lock(holder, F_WRLCK, 100, 1, F_SETLK), 0);
    EXPECT_EQ(Unlock(holder, 100, 1), 0);
    EXPECT_EQ(b.Result(), 0);
    EXPECT_EQ(Unlock(first, 0, 10), 0);
    EXPECT_EQ(Unlock(second, 0, 10), 0);
    for (int fd : {holder, first, second}) EXPECT_EQ(LinuxExClose(fd), 0);
}

TEST_F(FileLockWaitTest, AnotherProcessMakesUsFailOrWait) {
    const int first = Open(), second = Open();
    pid_t child = test_support::HoldRecordLockInChild(path_, 0, 10, 300);
    ASSERT_GT(child, 0);
    EXPECT_EQ(Lock(first, F_RDLCK, 0, 1, F_SETLK), EAGAIN);
    ASSERT_TRUE(test_support::ReapChild(child));
    // The refused request left nothing behind in this process.
    EXPECT_EQ(Lock(second, F_WRLCK, 0, 10, F_SETLK), 0);
    EXPECT_EQ(Unlock(second, 0, 10), 0);

    child = test_support::HoldRecordLockInChild(path_, 0, 10, 300);
    ASSERT_GT(child, 0);
    const auto begin = steady_clock::now();
    EXPECT_EQ(Lock(first, F_WRLCK, 5, 1, F_SETLKW), 0);
    EXPECT_GE(steady_clock::now() - begin, milliseconds(150));
    EXPECT_TRUE(test_support::ReapChild(child));
    EXPECT_EQ(Unlock(first, 5, 1), 0);
    for (int fd : {first, second}) EXPECT_EQ(LinuxExClose(fd), 0);
}

// What every holder of a byte records while it holds it; shared between the processes.
constexpr int kBytes = 64;
struct Ledger {
    std::atomic<int> readers[kBytes];
    std::atomic<int> writers[kBytes];
    std::atomic<int> violations;
    std::atomic<long> grants;
    std::atomic<int> failed_unlocks;
};

// Locks random overlapping ranges until the deadline and checks, byte by byte, that no
// exclusive holder ever meets another holder. Holds at most one region at a time, and
// sometimes lets go by closing its descriptor instead of unlocking.
void Hammer(const std::string& path, Ledger* ledger, unsigned seed,
            steady_clock::time_point deadline) {
    std::mt19937 random(seed);
    int fd = GetDescriptor(path.c_str(), O_RDWR, 0);
    if (fd < 0) {
        ++ledger->violations;
        return;
    }
    while (steady_clock::now() < deadline) {
        const off_t start = static_cast<off_t>(random() % (kBytes - 8));
        const off_t len = static_cast<off_t>(1 + random() % 8);
        const bool exclusive = random() % 2 == 0;
        const int command = random() % 3 == 0 ? F_SETLK : F_SETLKW;
        // EAGAIN, or EDEADLK from the kernel's per-process view of waiting threads.
        if (Lock(fd, exclusive ? F_WRLCK : F_RDLCK, start, len, command) != 0) continue;
        ++ledger->grants;
        for (off_t b = start; b < start + len; ++b) {
            if (exclusive) {
                if (ledger->writers[b]++ != 0 || ledger->readers[b] != 0) ++ledger->violations;
            } else {
                ledger->readers[b]++;
                if (ledger->writers[b] != 0) ++ledger->violations;
            }
        }
        std::this_thread::yield();
        for (off_t b = start; b < start + len; ++b)
            (exclusive ? ledger->writers : ledger->readers)[b]--;
        if (random() % 8 == 0) {
            if (LinuxExClose(fd) != 0) ++ledger->failed_unlocks;
            fd = GetDescriptor(path.c_str(), O_RDWR, 0);
            if (fd < 0) return;
        } else if (Unlock(fd, start, len) != 0) {
            ++ledger->failed_unlocks;
        }
    }
    LinuxExClose(fd);
}

void RunThreads(const std::string& path, Ledger* ledger, unsigned seed,
                steady_clock::time_point deadline) {
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < 3; ++i)
        threads.emplace_back(Hammer, path, ledger, seed * 10 + i, deadline);
    for (auto& t : threads) t.join();
}

TEST_F(FileLockWaitTest, ThreadsAndProcessesNeverShareAnExclusiveLock) {
    void* memory =
        mmap(nullptr, sizeof(Ledger), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* ledger = new (memory) Ledger();
    const auto deadline = steady_clock::now() + milliseconds(1500);
    // Fork before any thread of this process runs.
    std::vector<pid_t> children;
    for (unsigned p = 1; p <= 2; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(60);
            RunThreads(path_, ledger, p, deadline);
            _exit(0);
        }
        children.push_back(pid);
    }
    RunThreads(path_, ledger, 0, deadline);
    for (const pid_t pid : children) EXPECT_TRUE(test_support::ReapChild(pid));
    EXPECT_EQ(ledger->violations.load(), 0);
    EXPECT_EQ(ledger->failed_unlocks.load(), 0);
    EXPECT_GT(ledger->grants.load(), 100);
    // Everything was released: another process can lock the whole file.
    EXPECT_EQ(test_support::ProbeRecordLock(path_, F_WRLCK, 0, 0), 0);
    ledger->~Ledger();
    munmap(memory, sizeof(Ledger));
}

}  // namespace
