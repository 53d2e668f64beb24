// The packed binary records of the scheduler's task files: the task record with its run state,
// the task file's header, the internal data of a run and a session's result. Integers are
// little-endian at fixed byte positions, several of them unaligned; the file tables
// (record_tables.h) carry every field that a row names, and the bytes marked "not carried" stay
// in memory only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "schedule/linux/lib/scheduler_clock.h"

// Task flags (task_parameters::Flags).
constexpr uint32_t kTaskEnabled = 0x1;
constexpr uint32_t kTaskAutoDelete = 0x2;
constexpr uint32_t kTaskOnce = 0x4;
constexpr uint32_t kTaskExecuted = 0x8;
constexpr uint32_t kTaskTime = 0x10;
constexpr uint32_t kTaskLogon = 0x20;
constexpr uint32_t kTaskOrLater = 0x80;
constexpr uint32_t kTaskStartup = 0x100;
constexpr uint32_t kTaskShutdown = 0x200;
constexpr uint32_t kTaskReboot = 0x4000000;
constexpr uint32_t kTaskOnceDayRun = 0x8000000;
// task_parameters::FlagsEx: the task's dates and times are UTC.
constexpr uint32_t kTaskExUtc = 0x40;

// Run states (task_run_state::State), and the run state's flag of a deletion that waits for the
// end of the run.
constexpr uint8_t kTaskIdle = 0;
constexpr uint8_t kTaskWaiting = 1;
constexpr uint8_t kTaskRunning = 2;
constexpr uint8_t kTaskPostponed = 3;
constexpr uint32_t kRunDeletePending = 0x1;

// Trigger types (task_parameters::Type).
constexpr uint8_t kTriggerDaily = 0;
constexpr uint8_t kTriggerWeekly = 1;
constexpr uint8_t kTriggerMonthlyDays = 2;
constexpr uint8_t kTriggerMonthlyWeekdays = 3;
constexpr uint8_t kTriggerMonths = 4;
// Sub-type flags of the every-N-months trigger (Extra byte 9).
constexpr uint8_t kMonthsByMask = 0x1;
constexpr uint8_t kMonthsDayMask = 0x2;
constexpr uint8_t kMonthsWeekdays = 0x6;

#pragma pack(push, 1)

// The start, end and exit code of one run.
struct task_run_result {
    SchedTimeStamp Run;
    uint32_t Reserved3;
    uint32_t Reserved4;
    SchedTimeStamp Exit;
    uint32_t Reserved5;
    uint32_t Reserved6;
    uint32_t ExitCode;
    uint32_t Reserved1;
    uint32_t Reserved2;
};

// The run state of a task (the task record's ReadOnly field).
struct task_run_state {
    task_run_result Last;
    SchedTimeStamp LastChanged;
    uint8_t NotCarried52[8];
    SchedTimeStamp LastTried;
    uint8_t NotCarried68[8];
    uint32_t LastError;
    task_run_result PreviousSuccessful;
    uint32_t Flags;
    uint8_t State;  // 0 idle, 1 waiting, 2 running, 3 postponed
    uint8_t LastTryType;
    uint8_t Pad[2];
    SchedTimeStamp Next;
    SchedTimeStamp NextRetry;
    uint32_t LastTryFailFlags;
    uint32_t RunCounter;
    uint32_t ProcessId;
    uint32_t TaskFailedRetriesLeft;
};

// One task: its trigger, its command and its run state.
struct task_parameters {
    uint32_t Flags;
    uint8_t Type;
    SchedTimeOfDay Time;
    SchedDate Begin;
    SchedDate End;
    uint8_t Extra[12];  // the trigger's fields, by Type
    char16_t ExecCmd[256];
    uint32_t ExecFlags;
    char16_t ExecDir[256];
    uint32_t Product;
    task_run_state ReadOnly;
    uint8_t NotCarried1224[1024];
    uint32_t Mutexes;
    uint32_t Clients;
    uint32_t Servers;
    uint32_t FlagsLater;
    char16_t Guid[256];
    char16_t ExecApp[256];
    uint32_t ProductSpecificFlags;
    uint16_t ShowWindow;
    uint16_t Delay;
    uint32_t InternalUser;
    uint32_t AutoDeleteDelay;
    uint8_t NotCarried3304[8];
    uint32_t RunSkipCount;
    uint32_t FlagsEx;
    uint32_t TimeInterval;  // seconds between repeated starts within a day; 0 none
    SchedTimeOfDay EndTime;
    uint8_t ManagerApiFlags;
    // Not carried: an extra start this many seconds after the last successful one, while
    // ExtraCount is below ExtraLimit.
    uint32_t ExtraStep;
    uint32_t ExtraLimit;
    uint32_t ExtraCount;
    SchedTimeOfDay RecurringTimeIntervalStart;
    uint32_t RecurringTimeIntervalDuration;
    uint32_t SkipCount;
    uint32_t FlagsEx2;
    uint8_t DayMaskForTimeIntervalCondition;
    uint8_t SleepIntervalMask;
    SchedTimeOfDay SleepIntervalStart;
    uint32_t SleepIntervalDuration;
    uint8_t BatteryLevel;
    uint8_t NotCarried3365[3];
    uint32_t ExecDelay;
};

// The ".tsk" file: a header and the task. Op and Status name one field in the file.
struct task_file_record {
    uint32_t Version;
    uint32_t Status;
    uint32_t Misc;
    uint32_t Id;
    task_parameters Task;
};

// The ".idata" file of a task.
struct task_internal_data {
    uint32_t WrapperPid;
    uint32_t TaskPid;
};

// The ".sess" file of a run.
struct task_session_result {
    uint32_t RetCode;
};

#pragma pack(pop)

static_assert(sizeof(task_run_result) == 44 && offsetof(task_run_result, Exit) == 16 &&
                  offsetof(task_run_result, ExitCode) == 32,
              "the run result's layout");
static_assert(sizeof(task_run_state) == 164 && offsetof(task_run_state, LastTried) == 60 &&
                  offsetof(task_run_state, LastError) == 76 &&
                  offsetof(task_run_state, PreviousSuccessful) == 80 &&
                  offsetof(task_run_state, State) == 128 && offsetof(task_run_state, Next) == 132 &&
                  offsetof(task_run_state, TaskFailedRetriesLeft) == 160,
              "the run state's layout");
static_assert(sizeof(task_parameters) == 3372 && offsetof(task_parameters, ExecCmd) == 28 &&
                  offsetof(task_parameters, ExecDir) == 544 &&
                  offsetof(task_parameters, ReadOnly) == 1060 &&
                  offsetof(task_parameters, Mutexes) == 2248 &&
                  offsetof(task_parameters, Guid) == 2264 &&
                  offsetof(task_parameters, ExecApp) == 2776 &&
                  offsetof(task_parameters, ShowWindow) == 3292 &&
                  offsetof(task_parameters, RunSkipCount) == 3312 &&
                  offsetof(task_parameters, FlagsEx) == 3316 &&
                  offsetof(task_parameters, EndTime) == 3324 &&
                  offsetof(task_parameters, ExtraStep) == 3328 &&
                  offsetof(task_parameters, RecurringTimeIntervalStart) == 3340 &&
                  offsetof(task_parameters, SleepIntervalStart) == 3357 &&
                  offsetof(task_parameters, BatteryLevel) == 3364 &&
                  offsetof(task_parameters, ExecDelay) == 3368,
              "the task record's layout");
static_assert(sizeof(task_file_record) == 3388 && offsetof(task_file_record, Task) == 16,
              "the task file record's layout");
static_assert(sizeof(task_internal_data) == 8 && sizeof(task_session_result) == 4,
              "the run files' records");
