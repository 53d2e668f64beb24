/*
 * Tests the messages sent to waiting processes through FIFOs, and the lock that tells whether
 * another process holds a postponed run. A waiter's file name carries its numbers, the last one
 * being the process id of its owner; a message is formatted as one fixed-size block and written
 * whole or not at all. When no message can be delivered, the owner's process decides whether the
 * FIFO stays or is removed. Forked processes and gates stand in for the other side wherever a
 * second process or user matters.
 */
#include "schedule/linux/lib/wait_message.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "schedule/linux/lib/postpone_run_lock.h"
#include "tests/schedule/linux/lib/forked_process.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/wait_waiter.h"
#include "tests/support/lock_probe.h"

namespace {

using scheduler_test::EndedProcessId;
using scheduler_test::Exists;
using scheduler_test::ForkedProcess;
using scheduler_test::Gate;
using scheduler_test::SchedulerEnv;

// On the wire these six numbers become the text "2 5 1000 0 1 0" and a newline.
constexpr WaitMessage kMessage = {{2, 5, 1000, 0, 1, 0}};

// Builds the expected block: the text at the front, zeros up to kWaitMessageSize. The text must
// fit in the block, since replace overwrites as many zeros as the text has characters.
std::string Block(const std::string& text) {
    std::string block(kWaitMessageSize, '\0');
    block.replace(0, text.size(), text);
    return block;
}

TEST(WaitMessageTest, ParsesTheNamesOfWaiters) {
    struct Case {
        const char* name;
        bool common;
        std::vector<uint32_t> common_numbers;
        bool task;
        std::vector<uint32_t> task_numbers;
    };
    // A name of four numbers satisfies both parsers, and the common one then gives the first
    // three. To tell the two forms apart, code has to ask ParseTaskWaitName. The suffix must end
    // the name, so ".wait.lock" is refused.
    const Case kCases[] = {
        {"12_3_4567.wait", true, {12, 3, 4567}, false, {}},
        {"12_3_4567", false, {}, false, {}},
        {"1_2_3_4.wait", true, {1, 2, 3}, true, {1, 2, 3, 4}},
        {"1_2_3_4", false, {}, false, {}},
        {"1_2.wait", false, {}, false, {}},
        {"1_2_3.wait.lock", false, {}, false, {}},
        {"a_2_3.wait", false, {}, false, {}},
        {".wait", false, {}, false, {}},
        {"4294967295_0_1.wait", true, {4294967295u, 0, 1}, false, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        uint32_t common[3] = {}, task[4] = {};
        ASSERT_EQ(ParseCommonWaitName(c.name, common), c.common);
        // The numbers are compared only after a successful parse; what a failed one leaves in the
        // array is not part of the contract tested here.
        if (c.common) {
            EXPECT_EQ(std::vector<uint32_t>(common, common + 3), c.common_numbers);
        }
        ASSERT_EQ(ParseTaskWaitName(c.name, task), c.task);
        if (c.task) {
            EXPECT_EQ(std::vector<uint32_t>(task, task + 4), c.task_numbers);
        }
    }
}

TEST(WaitMessageTest, FormatsOneBlockOf1024Bytes) {
    char block[kWaitMessageSize];
    // The fill makes a byte that FormatWaitMessage does not write visible, so the zeros behind the
    // text are proved to come from it.
    std::memset(block, 'x', sizeof block);
    FormatWaitMessage({{2, 5, 0, 0, 1, 0}}, block);
    EXPECT_EQ(std::string(block, sizeof block), Block("2 5 0 0 1 0\n"));
    // The longest text is six numbers of ten digits, five spaces and a newline, 66 bytes, far
    // below the block size.
    FormatWaitMessage(
        {{4294967295u, 4294967295u, 4294967295u, 4294967295u, 4294967295u, 4294967295u}}, block);
    EXPECT_EQ(std::string(block, sizeof block),
              Block("4294967295 4294967295 4294967295 4294967295 4294967295 4294967295\n"));
}

TEST(WaitMessageTest, DeliversTheBlockToAWaiterThatReads) {
    SchedulerEnv env;
    // The name ends in this process's own id, so its owner counts as alive.
    const std::string path =
        env.DataDir() + "/waitdata/waitcmn/1_0_" + std::to_string(::getpid()) + ".wait";
    scheduler_test::Waiter waiter(path);
    EXPECT_TRUE(SendWaitMessage(path, kMessage));
    EXPECT_TRUE(SendWaitMessage(path, {{2, 6, 1000, 0, 2, 0}}));
    // Two sends arrive as two separate blocks in the order sent, which a reader can split by size
    // alone.
    EXPECT_EQ(waiter.Received(),
              (std::vector<std::string>{Block("2 5 1000 0 1 0\n"), Block("2 6 1000 0 2 0\n")}));
    // Sending leaves a lock file beside the FIFO, and it stays there afterwards.
    EXPECT_TRUE(Exists(path + ".lock"));
}

TEST(WaitMessageTest, RemovesTheFifoOfAWaiterThatHasEndedOnly) {
    SchedulerEnv env;
    const std::string dir = env.DataDir() + "/waitdata/waittask";
    ASSERT_EQ(::system(("mkdir -p " + dir).c_str()), 0);
    const std::string ended = std::to_string(EndedProcessId());
    const std::string live = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool kept;
    };
    // Process id 0 counts as no live owner. In a name of neither form the owner is unknown, so the
    // FIFO is kept even though the number in it belongs to an ended process.
    const Case kCases[] = {
        {"1_0_" + ended + ".wait", false},
        {"1_0_0.wait", false},
        {"1_0_" + live + ".wait", true},
        {"1_0_7_" + ended + ".wait", false},
        {"1_0_" + ended + "_" + live + ".wait", true},  // the owner is the last number
        {"waiter-" + ended + ".wait", true},            // a name of neither form
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        ASSERT_EQ(::mkfifo(path.c_str(), 0620), 0);
        // Nobody has the FIFO open for reading, so the send fails in every case, and the cases
        // differ only in whether the FIFO remains.
        EXPECT_FALSE(SendWaitMessage(path, kMessage));
        EXPECT_EQ(Exists(path), c.kept);
    }
}

// One unprivileged user may be refused when asking about another user's process. That refusal must
// count as a live owner, or the sender would remove a FIFO that is still in use.
TEST(WaitMessageTest, KeepsTheFifoOfALiveWaiterOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "switching users needs root";
    SchedulerEnv env;
    const std::string dir = env.DataDir() + "/waitdata/waitcmn";
    ASSERT_EQ(::system(("mkdir -p " + dir + " && chmod 0777 " + dir).c_str()), 0);
    for (std::string up = dir; up.size() > 1; up = up.substr(0, up.rfind('/')))
        ASSERT_EQ(::chmod(up.c_str(), 0777), 0) << up;
    Gate made, sent;
    std::string path;
    ForkedProcess waiter([&] {
        if (!scheduler_test::BecomeUser(40001)) return 1;
        const std::string own = dir + "/1_0_" + std::to_string(::getpid()) + ".wait";
        // Mode 0600 keeps the sender's user from opening the FIFO, which forces the delivery to
        // fail while the waiter lives.
        if (::mkfifo(own.c_str(), 0600) != 0) return 2;
        made.Open();
        // The waiter stays alive until the parent has checked the FIFO; an earlier exit would make
        // it a stale one.
        return sent.Await() ? 0 : 3;
    });
    ASSERT_TRUE(made.Await());
    // The path is set before the sender is forked, because the child works on a copy of the
    // parent's memory as it is at the fork.
    path = dir + "/1_0_" + std::to_string(waiter.pid()) + ".wait";
    ForkedProcess sender([&] {
        if (!scheduler_test::BecomeUser(40002)) return 1;
        // Exit code 2 marks a send that wrongly succeeded, 1 a failed switch of user.
        return SendWaitMessage(path, kMessage) ? 2 : 0;
    });
    EXPECT_EQ(sender.Wait(), 0);
    EXPECT_TRUE(Exists(path));
    sent.Open();
    EXPECT_EQ(waiter.Wait(), 0);
}

TEST(WaitMessageTest, RefusesAtOnceWhatAFullPipeCannotTakeWhole) {
    SchedulerEnv env;
    const std::string path =
        env.DataDir() + "/waitdata/waitcmn/1_0_" + std::to_string(::getpid()) + ".wait";
    scheduler_test::Waiter waiter(path);  // holds the FIFO open and does not read yet
    // Counts the blocks accepted until the pipe is full. The limit in the loop keeps a pipe that
    // is being drained from running the test forever.
    int sent = 0;
    while (SendWaitMessage(path, kMessage)) ASSERT_LT(++sent, 10000);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(SendWaitMessage(path, kMessage));
    // A sender that waited for room would hang here, since nothing reads from the pipe yet.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The bytes queued are an exact multiple of the block size: with 4 accepted blocks of 1024
    // that is 4096, and the refused sends added no partial block.
    EXPECT_EQ(waiter.Queued(), sent * static_cast<int>(kWaitMessageSize));
    EXPECT_GE(sent, 4);
    // A full pipe makes the send fail too, but the owner is alive, so its FIFO stays.
    EXPECT_TRUE(Exists(path));
    const std::vector<std::string> blocks = waiter.Received();
    EXPECT_EQ(blocks.size(), static_cast<size_t>(sent));
    for (const std::string& block : blocks) EXPECT_EQ(block, Block("2 5 1000 0 1 0\n"));
}

TEST(WaitMessageTest, WritesNothingIntoALinkOrAFileNamedLikeAWaiter) {
    SchedulerEnv env;
    const std::string dir = env.DataDir() + "/waitdata/waitcmn";
    ASSERT_EQ(::system(("mkdir -p " + dir).c_str()), 0);
    const std::string live = std::to_string(::getpid());
    // A FIFO elsewhere with a reader, which a link in the wait folder points at.
    const std::string elsewhere = env.temp().Join("elsewhere.fifo");
    // The reader makes the link's target ready to take a message, so a send that followed the link
    // would succeed and show up in the queue.
    scheduler_test::Waiter target(elsewhere);
    const std::string link = dir + "/1_0_" + live + ".wait";
    ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
    const std::string file = env.temp().Join("file");
    std::ofstream(file) << "keep";
    const std::string file_link = dir + "/2_0_" + live + ".wait";
    ASSERT_EQ(::symlink(file.c_str(), file_link.c_str()), 0);
    const std::string regular = dir + "/3_0_" + live + ".wait";
    std::ofstream(regular) << "mine";

    // The names carry a live owner, so the entries must still exist after the refusal as well.
    for (const std::string& path : {link, file_link, regular}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(SendWaitMessage(path, kMessage));
        EXPECT_TRUE(Exists(path));
    }
    EXPECT_EQ(target.Queued(), 0);
    EXPECT_EQ(test_support::ReadFileOrDie(file), "keep");
    EXPECT_EQ(test_support::ReadFileOrDie(regular), "mine");
}

TEST(PostponeRunLockTest, IsBusyOnlyWhileAnotherProcessHoldsIt) {
    SchedulerEnv env;
    PostponeRunLock mine("pending", 5);
    // Asking must not leave the lock taken, which the probe of the file below confirms.
    EXPECT_FALSE(mine.IsBusy());
    const std::string path = env.DataDir() + "/waitdata/postpone_runs/pending5";
    EXPECT_EQ(test_support::ProbeFlock(path, LOCK_EX), 0);  // the test let it go

    Gate held, release;
    // The holder builds its own lock object after the fork, so it does not share an open file with
    // the parent's object.
    ForkedProcess holder([&] {
        PostponeRunLock lock("pending", 5);
        lock.Lock();
        held.Open();
        return release.Await() ? 0 : 1;
    });
    ASSERT_TRUE(held.Await());
    // The gate opens after Lock returns, so the answer here does not depend on timing.
    EXPECT_TRUE(mine.IsBusy());
    PostponeRunLock copy = mine;
    EXPECT_TRUE(copy.IsBusy());
    // The number is part of the file name, so 5 and 6 are separate locks.
    EXPECT_FALSE(PostponeRunLock("pending", 6).IsBusy());
    release.Open();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_FALSE(mine.IsBusy());

    mine.Lock();
    // The object's own lock does not count as busy, although the probe, which opens the file anew,
    // finds it taken.
    EXPECT_FALSE(mine.IsBusy());
    EXPECT_EQ(test_support::ProbeFlock(path, LOCK_EX), EWOULDBLOCK);  // still held
    // The copy was made before mine took the lock and still shares it.
    copy.Lock();  // the same lock: taken at once
}

}  // namespace
