/*
 * Tests the store that keeps one small value of a task per file, under a folder for the user and
 * one for the task. Values go in through the library's write calls or are planted as raw files,
 * then come back through its read calls, with the folder listing as a second witness. The failure
 * tests check that a write that cannot finish answers 2 and leaves the earlier value readable. The
 * last test runs a writer in a second process against a polling reader, to show that a value is
 * replaced in one step.
 */
#include "schedule/linux/lib/task_value_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "schedule/linux/lib/scheduler_detail.h"
#include "tests/schedule/linux/lib/forked_process.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/support/lock_probe.h"
#include "tests/support/throwaway_root.h"

namespace {

using scheduler_test::ForkedProcess;
using scheduler_test::Gate;
using scheduler_test::SchedulerEnv;

constexpr uint32_t kUid = 1000;
constexpr uint32_t kTask = 4;

// For task 4 of user 1000 this gives "tasks/user1000/4" below the data folder. The path is only
// built, so the folder need not exist yet.
std::string TaskDir(const SchedulerEnv& env, uint32_t task_id = kTask) {
    return env.DataDir() + "/tasks/user" + std::to_string(kUid) + "/" + std::to_string(task_id);
}

// Plants bytes without going through the library, so the parent folder must exist already. The
// flush comes before the check because a buffered write could still fail later, unnoticed.
void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.flush()) << path;
}

// A read that falls back to the default still answers 0, so callers tell the cases apart by the
// value alone and should pass a default that differs from what they stored.
uint32_t Read32(const char* name, uint32_t default_value) {
    uint32_t value = 0;
    EXPECT_EQ(ReadTaskValueUInt32(name, kUid, kTask, value, default_value), 0u);
    return value;
}

TEST(TaskValueFileTest, WritesTheTextAloneAndReadsItBack) {
    SchedulerEnv env;
    ASSERT_EQ(WriteTaskValueUInt32("RunCounter", kUid, kTask, 7), 0u);
    EXPECT_EQ(test_support::ReadFileOrDie(TaskDir(env) + "/RunCounter"), "7");
    EXPECT_EQ(Read32("RunCounter", 99), 7u);

    // The largest 64-bit number would come back changed if the value passed through a 32-bit or
    // signed type on the way.
    const uint64_t largest = std::numeric_limits<uint64_t>::max();
    ASSERT_EQ(WriteTaskValueUInt64("MaxDelayForTriggerTime", kUid, kTask, largest), 0u);
    EXPECT_EQ(test_support::ReadFileOrDie(TaskDir(env) + "/MaxDelayForTriggerTime"),
              "18446744073709551615");
    uint64_t value = 0;
    EXPECT_EQ(ReadTaskValueUInt64("MaxDelayForTriggerTime", kUid, kTask, value, 1), 0u);
    EXPECT_EQ(value, largest);

    // The length 6 counts the newline, and the text comes back with it: nothing is trimmed.
    ASSERT_EQ(WriteTaskValueFile("PolicyGuid", kUid, kTask, "{A-B}\n", 6), 0u);
    std::string text;
    EXPECT_EQ(ReadTaskValueText("PolicyGuid", kUid, kTask, text), 0u);
    EXPECT_EQ(text, "{A-B}\n");

    // A second write replaces the value; the files written through leave nothing beside it.
    ASSERT_EQ(WriteTaskValueUInt32("RunCounter", kUid, kTask, 12), 0u);
    EXPECT_EQ(Read32("RunCounter", 99), 12u);
    EXPECT_EQ(test_support::ListDirectory(TaskDir(env)),
              (std::vector<std::string>{"MaxDelayForTriggerTime", "PolicyGuid", "RunCounter"}));
}

TEST(TaskValueFileTest, ReadsTheDefaultOnlyForAMissingOrEmptyValue) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        uint32_t expected;  // with the default 77
    };
    // The default depends on whether there are bytes to read, not on whether they parse: "abc"
    // gives 0, while an empty file gives 77. Parsing skips leading space and stops at the first
    // other character, so " 12abc" gives 12, and "-1" wraps to 4294967295.
    const Case kCases[] = {
        {"never written", [](const std::string&) {}, 77},
        {"empty", [](const std::string& path) { WriteRaw(path, ""); }, 77},
        {"not a number", [](const std::string& path) { WriteRaw(path, "abc"); }, 0},
        {"a number and more", [](const std::string& path) { WriteRaw(path, " 12abc"); }, 12},
        {"a newline after the number", [](const std::string& path) { WriteRaw(path, "5\n"); }, 5},
        {"a negative number", [](const std::string& path) { WriteRaw(path, "-1"); }, 4294967295u},
        {"deleted after a write",
         [](const std::string&) {
             ASSERT_EQ(WriteTaskValueUInt32("Value", kUid, kTask, 3), 0u);
             ASSERT_EQ(DeleteTaskValueFile("Value", kUid, kTask), 0u);
         },
         77},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, 77},
        {"a link to a value",
         [](const std::string& path) {
             // The target holds a valid number, so a read that followed the link would give 9 and
             // not the default.
             WriteRaw(path + "-target", "9");
             ASSERT_EQ(::symlink((path + "-target").c_str(), path.c_str()), 0);
         },
         77},
        {"a folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); },
         77},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new environment for each case keeps a file planted by one from reaching the next.
        SchedulerEnv env;
        // Deleting a value that does not exist counts as success.
        ASSERT_EQ(DeleteTaskValueFile("Other", kUid, kTask), 0u);  // makes the task's folder
        c.make(TaskDir(env) + "/Value");
        EXPECT_EQ(Read32("Value", 77), c.expected);
    }
}

TEST(TaskValueFileTest, ReadsAValueThatAnotherProcessHoldsLockedAsMissing) {
    SchedulerEnv env;
    ASSERT_EQ(WriteTaskValueUInt32("Value", kUid, kTask, 3), 0u);
    const std::string path = TaskDir(env) + "/Value";
    Gate checked;
    // The lock has to be held by another process, because a process's own record locks do not
    // conflict with each other. The child keeps it until the gate opens.
    const pid_t holder =
        test_support::HoldRecordLockInChild(path, 0, 0, 0, [&] { return checked.Await(); });
    ASSERT_GT(holder, 0);
    // The reader does not wait for the lock: it would hang here, since the gate opens only after
    // this read.
    EXPECT_EQ(Read32("Value", 77), 77u);
    checked.Open();
    EXPECT_TRUE(test_support::ReapChild(holder));
    EXPECT_EQ(Read32("Value", 77), 3u);
}

TEST(TaskValueFileTest, MakesTheTaskFolderAndRemovesItWithItsValues) {
    SchedulerEnv env;
    struct stat st;
    ASSERT_NE(::stat(TaskDir(env).c_str(), &st), 0);
    ASSERT_EQ(WriteTaskValueUInt32("TaskFailedRetriesMax", kUid, kTask, 2), 0u);
    // The neighbouring task's value shows later that the removal stays within one task's folder.
    ASSERT_EQ(WriteTaskValueUInt32("TaskFailedRetriesMax", kUid, kTask + 1, 5), 0u);
    // A folder with a file inside makes the removal go down more than one level.
    ASSERT_EQ(::mkdir((TaskDir(env) + "/inner").c_str(), 0755), 0);
    WriteRaw(TaskDir(env) + "/inner/file", "x");

    DeleteTaskDirectory(kUid, kTask);
    EXPECT_NE(::stat(TaskDir(env).c_str(), &st), 0);
    // The stored value was 2, so reading the default 0 shows that it is gone.
    EXPECT_EQ(Read32("TaskFailedRetriesMax", 0), 0u);
    uint32_t other = 0;
    EXPECT_EQ(ReadTaskValueUInt32("TaskFailedRetriesMax", kUid, kTask + 1, other, 0), 0u);
    EXPECT_EQ(other, 5u);
}

TEST(TaskValueFileTest, AnswersTwoWhenTheValueCannotBeWrittenAndKeepsTheOldOne) {
    SchedulerEnv env;
    ASSERT_EQ(WriteTaskValueUInt32("Value", kUid, kTask, 3), 0u);
    // A file where the tasks' folder of another user belongs.
    WriteRaw(env.DataDir() + "/tasks/user7", "");
    EXPECT_EQ(WriteTaskValueUInt32("Value", 7, kTask, 1), 2u);
    // A folder in the way of the value.
    ASSERT_EQ(::mkdir((TaskDir(env) + "/Folder").c_str(), 0755), 0);
    // A file cannot be renamed over a folder, so the last step of the write fails. The listing
    // below shows that no partly finished file is left behind.
    EXPECT_EQ(WriteTaskValueUInt32("Folder", kUid, kTask, 1), 2u);
    EXPECT_EQ(test_support::ListDirectory(TaskDir(env)),
              (std::vector<std::string>{"Folder", "Value"}));
}

TEST(TaskValueFileTest, AnswersTwoOnAFullFileSystemAndKeepsTheOldValue) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    SchedulerEnv env;
    test_support::ThrowawayRoot root;
    // The small file system is what makes it possible to fill the disk quickly: 64 KiB is 16
    // blocks of the 4096 bytes written below.
    root.Tmpfs(env.DataRoot(), 0755, 64 * 1024);
    root.Run([&] {
        ASSERT_EQ(WriteTaskValueUInt32("RunCounter", kUid, kTask, 41), 0u);
        const std::string filler = env.DataRoot() + "/filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        // A short write keeps the loop going, so it ends only when not even one more byte is
        // accepted. The check of errno must come before close, which may change it.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);

        EXPECT_EQ(WriteTaskValueUInt32("RunCounter", kUid, kTask, 42), 2u);
        // The old value can survive only if the write does not empty its file before the new text
        // is stored.
        EXPECT_EQ(Read32("RunCounter", 0), 41u);
        EXPECT_EQ(test_support::ListDirectory(TaskDir(env)),
                  std::vector<std::string>{"RunCounter"});
    });
}

// A data folder on a memory file system, where there is one: ten thousand renames on a busy
// disk take many seconds.
class MemoryDataRoot {
public:
    // When the folder cannot be made, path_ stays empty, the data root is left as it was and the
    // destructor removes nothing. Declare the object after SchedulerEnv, so that its data root is
    // the one in force.
    MemoryDataRoot() {
        char pattern[] = "/dev/shm/veltran-values-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        path_ = pattern;
        SchedulerDetail::SetDataRootForTesting(path_);
    }
    ~MemoryDataRoot() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    MemoryDataRoot(const MemoryDataRoot&) = delete;
    MemoryDataRoot& operator=(const MemoryDataRoot&) = delete;

private:
    std::string path_;
};

TEST(TaskValueFileTest, AReaderPollingWhileAnotherProcessRewritesNeverReadsTheDefault) {
    SchedulerEnv env;
    MemoryDataRoot memory;
    constexpr uint32_t kWrites = 10000;
    // The writer stores 0 to 10000, so this number can only mean that a read found no value.
    constexpr uint32_t kDefault = 0xFFFFFFFF;
    // The first value is stored before the fork, so the reader has something to find from its
    // first pass on.
    ASSERT_EQ(WriteTaskValueUInt32("RunCounter", kUid, kTask, 0), 0u);
    Gate started;
    ForkedProcess writer([&] {
        // The writer waits for the gate, so that its writes overlap with the polling instead of
        // finishing before it.
        started.Await();
        for (uint32_t i = 1; i <= kWrites; ++i)
            if (WriteTaskValueUInt32("RunCounter", kUid, kTask, i) != 0) return 1;
        return 0;
    });
    started.Open();
    uint32_t reads = 0, defaults = 0, backwards = 0, last = 0;
    for (bool writing = true; writing; ++reads) {
        // The state is sampled before the read. Once it turns false, the read that follows sees
        // the final value, which the check of last against kWrites relies on.
        writing = writer.Running();  // one more read after the writer has ended
        uint32_t value = 0;
        ASSERT_EQ(ReadTaskValueUInt32("RunCounter", kUid, kTask, value, kDefault), 0u);
        if (value == kDefault) {
            ++defaults;
            // The loop header still counts this read, but last keeps the latest real value.
            continue;
        }
        // A smaller number than before would mean that an older file had come back.
        if (value < last) ++backwards;
        last = value;
    }
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_EQ(last, kWrites);
    EXPECT_EQ(defaults, 0u) << "of " << reads << " reads";
    EXPECT_EQ(backwards, 0u);
    EXPECT_GT(reads, 1u);
}

}  // namespace
