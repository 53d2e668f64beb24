// The scheduler's seams for one test: its data folder and the registry of its settings in a
// temporary folder, the process-wide state as at the start of a process, and the clock, the
// crontab program, the wrapper path, the command observer and the sleep at their defaults; all
// restored when the object goes.
#pragma once

#include <sys/time.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace scheduler_test {

class SchedulerEnv {
public:
    SchedulerEnv();
    ~SchedulerEnv();
    SchedulerEnv(const SchedulerEnv&) = delete;
    SchedulerEnv& operator=(const SchedulerEnv&) = delete;

    const test_support::TempDir& temp() const { return temp_; }
    // The folder that stands for "/var/lib", and the scheduler's data folder below it.
    std::string DataRoot() const { return temp_.Join("var-lib"); }
    std::string DataDir() const { return DataRoot() + "/Veltran/Scheduler"; }
    std::string LogsDir() const { return DataDir() + "/logs"; }

    // A value of "Software\Veltran\Schedule2" (a string, or a 32-bit number), and a string of
    // its Substitute key. Set them before the scheduler's first log line or setting.
    void SetSetting(const std::u16string& name, const std::u16string& text) const;
    void SetSettingNumber(const std::u16string& name, uint32_t value) const;
    void SetSubstitution(const std::u16string& name, const std::u16string& value) const;
    // LogLevel and LogFlags that write every line.
    void EnableLog() const;

    // The files of the logs folder, and their text (in name order).
    std::vector<std::string> LogFiles() const;
    std::string LogText() const;

private:
    test_support::TempDir temp_;
};

// Whether an entry of that name exists (a link itself counts), and whether it is a FIFO.
bool Exists(const std::string& path);
bool IsFifo(const std::string& path);

// 2024-03-05 06:07:08.123 UTC.
constexpr time_t kFixedSecond = 1709618828;
timeval FixedTime(time_t second = kFixedSecond, suseconds_t micro = 123456);

// A section line of the wrapper for a task and mode word, ending with its newline.
std::string WrapperLine(uint32_t task_id, const std::string& mode = "cron",
                        const std::string& times = "0 1 * * *");

// A forked child that holds an exclusive lock (flockhelper) on `path` until Release.
class LockHolder {
public:
    explicit LockHolder(const std::string& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    void Release();

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

}  // namespace scheduler_test
