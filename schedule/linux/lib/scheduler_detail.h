// Test-only seams of the scheduler library. The shipped program never sets them: its paths,
// programs and clock are the constants and system calls named here.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <functional>
#include <string>

namespace SchedulerDetail {

// The folder below which "Veltran/Scheduler" lies (empty: "/var/lib", the common application
// data folder). Also forgets the log file chosen so far.
void SetDataRootForTesting(const std::string& path);
// The `crontab` program (empty: "/usr/bin/crontab").
void SetCrontabProgramForTesting(const std::string& path);
// The wrapper program cron starts (empty: "/usr/lib/Veltran/Schedule/schedwrapper").
void SetWrapperPathForTesting(const std::string& path);
// The clock behind every "now" of the scheduler (empty: gettimeofday).
void SetClockForTesting(std::function<timeval()> clock);
// Called with each shell command line before it is started (empty: none).
void SetCommandObserverForTesting(std::function<void(const std::string&)> observer);
// Called at each step of a task file's save ("copy written", "copy in place", "file written",
// "file cut"; empty: none).
void SetKeptFileStepObserverForTesting(std::function<void(const char*)> observer);
// Called by a client that waits for its server between making its pipe and opening it (empty:
// none).
void SetClientPipeObserverForTesting(std::function<void()> observer);
// Called instead of sleeping, with the seconds of each wait (empty: the scheduler sleeps).
void SetSleepForTesting(std::function<void(uint32_t seconds)> sleeper);
// Forgets the once-loaded settings, the log file chosen and the interface initialisation, as at
// the start of a process.
void ResetSchedulerStateForTesting();

}  // namespace SchedulerDetail
