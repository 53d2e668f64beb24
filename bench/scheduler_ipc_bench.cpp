// The scheduler's coordination between processes, beside the same work over a plain
// socketpair, in the same run:
// - 10,000 wait messages sent with SendWaitMessage (each opens the waiter's FIFO and its lock
//   file) to a waiter process that reads them, against the same 1,024-byte blocks written into
//   a socketpair that the same kind of process reads; goal: a ratio of at most 3. A row below
//   it shows the same system calls made by hand (no goal): what any sender that opens the FIFO
//   and its lock file for each message pays;
// - 10,000 turns of taking and releasing scheduler mutexes by two processes in turn, against
//   10,000 turns of passing a token over a socketpair; goal: at most 2. The turns are handed
//   over by the mutexes alone: three of them, each process holding two while it has its turn
//   and one while it waits, so that every release lets the other process take the lock it was
//   waiting for, and no process can take a lock twice in a row.
// Each round starts the other process first and times from the first message or turn to the
// end of the last one; what the other side received is checked outside the timing.
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "core/common/registry/registry_root_detail.h"
#include "schedule/linux/lib/crontab_mutex.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/wait_message.h"

namespace {

constexpr uint32_t kMessages = 10000;
constexpr uint32_t kTurns = 10000;

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A process forked for one round: the other side. It answers 0 when it got everything right.
class Peer {
public:
    explicit Peer(const std::function<int(int ready)>& body) {
        int fds[2];
        bench::Require(pipe(fds) == 0, "pipe");
        std::fflush(stdout);
        pid_ = fork();
        bench::Require(pid_ >= 0, "fork");
        if (pid_ == 0) {
            close(fds[0]);
            _exit(body(fds[1]));
        }
        close(fds[1]);
        char byte = 0;
        bench::Require(read(fds[0], &byte, 1) == 1, "the other process did not start");
        close(fds[0]);
    }
    bool Running() {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
        status_ = status;
        pid_ = -1;
        return false;
    }
    void Wait() {
        if (pid_ < 0) return;
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = status;
    }
    bool Succeeded() const { return WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

void Ready(int fd) {
    const char byte = 1;
    static_cast<void>(write(fd, &byte, 1));
    close(fd);
}

WaitMessage Message(uint32_t i) { return {{2, i, 1000, 5, 9, i * 7}}; }

// Reads `count` blocks of `kWaitMessageSize` bytes and checks each against Message(i).
int ReadBlocks(int fd, uint32_t count) {
    char expected[kWaitMessageSize];
    char block[kWaitMessageSize];
    for (uint32_t i = 0; i < count; ++i) {
        for (size_t got = 0; got < sizeof block;) {
            const ssize_t n = read(fd, block + got, sizeof block - got);
            if (n <= 0) return 1;
            got += static_cast<size_t>(n);
        }
        FormatWaitMessage(Message(i), expected);
        if (std::memcmp(block, expected, sizeof block) != 0) return 2;
    }
    return 0;
}

// One round of wait messages: milliseconds from the first message until the waiter has read
// the last.
using Sender = bool (*)(const std::string& fifo, const WaitMessage& message);

// The system calls that a message takes at the least when it opens the FIFO and its lock file,
// made by hand: the floor of SendWaitMessage.
bool SendByHand(const std::string& fifo, const WaitMessage& message) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    open_how how = {};
    how.flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const std::string lock_path = fifo + ".lock";
    const int lock =
        static_cast<int>(syscall(SYS_openat2, AT_FDCWD, lock_path.c_str(), &how, sizeof how));
    bool sent = fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && lock >= 0 && fstat(lock, &st) == 0 &&
                flock(lock, LOCK_EX) == 0;
    if (sent) {
        char block[kWaitMessageSize];
        FormatWaitMessage(message, block);
        sent = write(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block);
    }
    if (lock >= 0) close(lock);
    close(fd);
    return sent;
}

bool SendThroughScheduler(const std::string& fifo, const WaitMessage& message) {
    return SendWaitMessage(fifo, message);
}

double WaitMessagesRound(const std::string& fifo, Sender send) {
    unlink(fifo.c_str());
    bench::Require(mkfifo(fifo.c_str(), 0620) == 0, "mkfifo");
    Peer waiter([&](int ready) {
        // Read and write: a FIFO without a writer would read as ended between two messages.
        const int fd = open(fifo.c_str(), O_RDWR);
        if (fd < 0) return 3;
        Ready(ready);
        return ReadBlocks(fd, kMessages);
    });
    const double start = NowMs();
    for (uint32_t i = 0; i < kMessages; ++i) {
        // A full pipe: the next try, as long as the waiter is there.
        while (!send(fifo, Message(i))) {
            bench::Require(waiter.Running(), "the waiter has ended early");
            sched_yield();
        }
    }
    waiter.Wait();
    const double ms = NowMs() - start;
    bench::Require(waiter.Succeeded(), "the waiter did not read every message as sent");
    return ms;
}

double SocketBlocksRound() {
    int pair[2];
    bench::Require(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0, "socketpair");
    Peer reader([&](int ready) {
        close(pair[0]);
        Ready(ready);
        return ReadBlocks(pair[1], kMessages);
    });
    close(pair[1]);
    const double start = NowMs();
    char block[kWaitMessageSize];
    for (uint32_t i = 0; i < kMessages; ++i) {
        FormatWaitMessage(Message(i), block);
        bench::Require(write(pair[0], block, sizeof block) == sizeof block, "write");
    }
    reader.Wait();
    const double ms = NowMs() - start;
    close(pair[0]);
    bench::Require(reader.Succeeded(), "the reader did not read every block as sent");
    return ms;
}

// The order in which the two processes had their turns, in memory that both see.
struct TurnLog {
    std::atomic<uint32_t> next;
    uint8_t who[kTurns];
};

TurnLog* MapTurnLog() {
    void* memory =
        mmap(nullptr, sizeof(TurnLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    bench::Require(memory != MAP_FAILED, "mmap");
    return new (memory) TurnLog();
}

bool Alternated(const TurnLog& log, uint8_t first) {
    if (log.next.load() != kTurns) return false;
    for (uint32_t i = 0; i < kTurns; ++i)
        if (log.who[i] != (i % 2 == 0 ? first : 1 - first)) return false;
    return true;
}

void NoteTurn(TurnLog& log, uint8_t me) { log.who[log.next.fetch_add(1)] = me; }

// A process's part of the turns over three mutexes: it holds `held` (oldest first) and has
// `turns` turns; each turn it lets go of the oldest one and waits for the one it does not
// hold, which the other process lets go of at the end of its own turn.
bool TakeTurns(std::vector<std::unique_ptr<crontab_mutex>>& held, uint32_t turns, TurnLog& log,
               uint8_t me) {
    for (uint32_t turn = 0; turn < turns; ++turn) {
        const int32_t released = held.front()->GetNo();
        held.erase(held.begin());
        const int32_t wanted = 3 - released - held.front()->GetNo();
        held.push_back(std::make_unique<crontab_mutex>(wanted));
        if (held.back()->Lock() != 0) return false;
        NoteTurn(log, me);
    }
    return true;
}

double MutexTurnsRound(TurnLog& log) {
    log.next = 0;
    // This process holds mutexes 0 and 1; the other one holds 2 and waits for 0.
    std::vector<std::unique_ptr<crontab_mutex>> held;
    for (int32_t n : {0, 1}) {
        held.push_back(std::make_unique<crontab_mutex>(n));
        bench::Require(held.back()->Lock() == 0, "lock");
    }
    Peer other([&](int ready) {
        // `held` stays as forked: unlocking its copies would let go of this process's locks.
        std::vector<std::unique_ptr<crontab_mutex>> own;
        own.push_back(std::make_unique<crontab_mutex>(2));
        if (own.back()->Lock() != 0) return 1;
        Ready(ready);
        own.push_back(std::make_unique<crontab_mutex>(0));
        if (own.back()->Lock() != 0) return 2;
        NoteTurn(log, 1);
        return TakeTurns(own, kTurns / 2 - 1, log, 1) ? 0 : 3;
    });
    const double start = NowMs();
    bench::Require(TakeTurns(held, kTurns / 2, log, 0), "a mutex could not be taken");
    other.Wait();
    const double ms = NowMs() - start;
    bench::Require(other.Succeeded() && Alternated(log, 1), "the turns did not alternate");
    return ms;
}

double TokenTurnsRound() {
    int pair[2];
    bench::Require(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0, "socketpair");
    // Each turn reads the token, checks that it is the turn's number, and sends on the next.
    const auto pass = [](int fd, uint32_t first, uint32_t turns) {
        for (uint32_t turn = first; turn < first + 2 * turns; turn += 2) {
            uint32_t token = 0;
            if (read(fd, &token, sizeof token) != sizeof token || token != turn) return false;
            ++token;
            if (write(fd, &token, sizeof token) != sizeof token) return false;
        }
        return true;
    };
    Peer other([&](int ready) {
        close(pair[0]);
        Ready(ready);
        return pass(pair[1], 0, kTurns / 2) ? 0 : 1;
    });
    close(pair[1]);
    const double start = NowMs();
    const uint32_t first = 0;
    bench::Require(write(pair[0], &first, sizeof first) == sizeof first, "write");
    bench::Require(pass(pair[0], 1, kTurns / 2 - 1), "the token went astray");
    uint32_t last = 0;
    bench::Require(read(pair[0], &last, sizeof last) == sizeof last && last == kTurns - 1,
                   "the last turn");
    other.Wait();
    const double ms = NowMs() - start;
    close(pair[0]);
    bench::Require(other.Succeeded(), "the other process lost the token");
    return ms;
}

}  // namespace

int main() {
    char dir[] = "/tmp/scheduler-ipc-bench-XXXXXX";
    bench::Require(mkdtemp(dir) != nullptr, "mkdtemp");
    const std::string root = dir;
    Common::Registry::detail::SetSystemDirectoryForTest(std::u16string(root.begin(), root.end()) +
                                                        u"/etc-Veltran");
    SchedulerDetail::SetDataRootForTesting(root + "/var-lib");
    const std::string waitcmn = root + "/var-lib/Veltran/Scheduler/waitdata/waitcmn";
    bench::Require(std::system(("mkdir -p " + waitcmn).c_str()) == 0, "mkdir");
    const std::string fifo = waitcmn + "/1_5_" + std::to_string(getpid()) + ".wait";

    std::vector<double> ours, peer, floor;
    for (int round = 0; round < bench::kRounds; ++round) {
        peer.push_back(SocketBlocksRound());
        ours.push_back(WaitMessagesRound(fifo, SendThroughScheduler));
        floor.push_back(WaitMessagesRound(fifo, SendByHand));
    }
    bench::PrintRow("10,000 wait messages of 1,024 bytes", "SendWaitMessage", "socketpair",
                    bench::Compare(ours, peer), 3);
    bench::PrintRow("  the same system calls by hand", "by hand", "socketpair",
                    bench::Compare(floor, peer), 0);

    TurnLog* log = MapTurnLog();
    ours.clear();
    peer.clear();
    for (int round = 0; round < bench::kRounds; ++round) {
        peer.push_back(TokenTurnsRound());
        ours.push_back(MutexTurnsRound(*log));
    }
    bench::PrintRow("10,000 turns of two processes", "crontab_mutex", "socketpair token",
                    bench::Compare(ours, peer), 2);
    std::system(("rm -rf " + root).c_str());
    return 0;
}
