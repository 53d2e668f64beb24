/*
 * Gives a test its own registry and data folder and puts the scheduler's process-wide hooks back
 * to their defaults before and after it. Settings are written as real registry values, which the
 * scheduler then loads by itself, and logs are read back from the data folder. LockHolder takes a
 * file lock in a second process, with one pipe to report the lock and another to end it.
 */
#include "tests/schedule/linux/lib/scheduler_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "core/common/registry/registry_root_detail.h"
#include "enterprise/common/strings/utf8.h"
#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/scheduler_detail.h"

namespace scheduler_test {

namespace {

constexpr char16_t kSettingsKey[] = u"Software\\Veltran\\Schedule2";
constexpr char16_t kSubstituteKey[] = u"Software\\Veltran\\Schedule2\\Substitute";

// Runs on both construction and destruction, so hooks left by an earlier test do not reach this
// one. A test must therefore set its own clock after creating the environment.
void ClearSeams() {
    SchedulerDetail::SetDataRootForTesting("");
    SchedulerDetail::SetCrontabProgramForTesting("");
    SchedulerDetail::SetWrapperPathForTesting("");
    SchedulerDetail::SetClockForTesting(nullptr);
    SchedulerDetail::SetCommandObserverForTesting(nullptr);
    SchedulerDetail::SetSleepForTesting(nullptr);
    SchedulerDetail::SetClientPipeObserverForTesting(nullptr);
    SchedulerDetail::ResetSchedulerStateForTesting();
}

void SetValue(const char16_t* key, const std::u16string& name, const Common::RegistryValue& value) {
    const Common::Error error =
        Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, key, name.c_str(), value);
    // A fatal assertion leaves only this helper; the calling test is marked as failed but goes on.
    ASSERT_FALSE(error.Failed()) << Common::MakeUtf8String(name.c_str());
}

}  // namespace

SchedulerEnv::SchedulerEnv() {
    ClearSeams();
    Common::Registry::detail::SetSystemDirectoryForTest(
        Common::U16StringFromUtf8(temp_.Join("etc-Veltran").c_str()));
    SchedulerDetail::SetDataRootForTesting(DataRoot());
}

// The body runs before temp_ is destroyed, so the hooks no longer name the temporary folder when
// it goes.
SchedulerEnv::~SchedulerEnv() {
    ClearSeams();
    Common::Registry::detail::SetSystemDirectoryForTest(u"");
}

void SchedulerEnv::SetSetting(const std::u16string& name, const std::u16string& text) const {
    SetValue(kSettingsKey, name, text);
}

void SchedulerEnv::SetSettingNumber(const std::u16string& name, uint32_t value) const {
    SetValue(kSettingsKey, name, value);
}

void SchedulerEnv::SetSubstitution(const std::u16string& name, const std::u16string& value) const {
    SetValue(kSubstituteKey, name, value);
}

void SchedulerEnv::EnableLog() const {
    // Both are stored as strings, because a number under these names is ignored. 65535 sets all 16
    // low flag bits.
    SetSetting(u"LogLevel", u"100");
    SetSetting(u"LogFlags", u"65535");
}

std::vector<std::string> SchedulerEnv::LogFiles() const {
    return test_support::ListDirectory(LogsDir());
}

std::string SchedulerEnv::LogText() const {
    std::string text;
    for (const std::string& name : LogFiles())
        text += test_support::ReadFileOrDie(LogsDir() + "/" + name);
    return text;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsFifo(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

timeval FixedTime(time_t second, suseconds_t micro) {
    timeval time{};
    time.tv_sec = second;
    time.tv_usec = micro;
    return time;
}

std::string WrapperLine(uint32_t task_id, const std::string& mode, const std::string& times) {
    // For task 5 with the defaults: "0 1 * * * /usr/lib/Veltran/Schedule/schedwrapper -m cron -i
    // 5" and a newline.
    return times + " /usr/lib/Veltran/Schedule/schedwrapper -m " + mode + " -i " +
           std::to_string(task_id) + "\n";
}

LockHolder::LockHolder(const std::string& path) {
    // The child answers on the first pipe; the second carries no data, and closing it is the
    // signal to stop.
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) {
        ADD_FAILURE() << "pipe";
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        flockhelper lock(path);
        const char answer = lock.LockExclusive(true) == 0 ? 'y' : 'n';
        static_cast<void>(::write(ready[1], &answer, 1));
        char byte;
        // Blocks until the parent closes its write end. The child has closed its own copy, without
        // which this read would never see the end.
        static_cast<void>(::read(release[0], &byte, 1));
        // Leaves without running the test program's destructors or exit handlers in the child; the
        // lock ends with the process.
        _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = 'n';
    // Waits until the child has tried the lock, so it is already held when the constructor
    // returns.
    EXPECT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y') << "the child could not lock " << path;
    ::close(ready[0]);
}

LockHolder::~LockHolder() { Release(); }

void LockHolder::Release() {
    // Makes a second call harmless, and covers a constructor that failed before it had a child.
    if (pid_ <= 0) return;
    ::close(release_);
    // Waiting for the child to end means that its lock is gone when Release returns.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace scheduler_test
