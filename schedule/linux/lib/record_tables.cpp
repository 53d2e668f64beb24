/*
 * Describes the scheduler's records as data: a row gives a field's stored name, its offset and
 * size in the struct, and its kind, so that RecordToText and RecordFromText can handle a record
 * through an untyped pointer. Nested records refer to a table of their own, which leads from the
 * task file through the task and its run state down to single dates and times. Stored names are
 * written out apart from the member names, so a member can be renamed without touching the file
 * format, while changing a row's name changes the format.
 */
#include "schedule/linux/lib/record_tables.h"

#include <cstddef>

#include "schedule/linux/lib/task_record.h"

// A row named `name` over `member` of `record`: a plain field of `kind`, or a nested record.
#define VELTRAN_FIELD(name, record, member, kind) \
    { name, nullptr, offsetof(record, member), sizeof(record::member), kind }
// The nested table's offsets count from the start of this member, not of the outer record: State
// in a task file lies at the offset of Task plus that of ReadOnly plus its own. The table must
// describe the member's type, since the macro does not compare the two.
#define VELTRAN_RECORD(name, record, member, table) \
    { name, table, offsetof(record, member), sizeof(record::member), kFieldRecord }
// Tables are passed as bare pointers without a count, so this empty row marks the end. Each table
// needs it as its last row, and new rows go above it.
#define VELTRAN_END \
    { nullptr, nullptr, 0, 0, 0 }

// Shared by the time stamps and by the task's Time, EndTime, RecurringTimeIntervalStart and
// SleepIntervalStart, so a change here alters the stored form of them all. Rows need not follow
// the order of the members, as each brings its own offset.
const FieldDescriptor kTimeOfDayFields[] = {
    VELTRAN_FIELD("Second", SchedTimeOfDay, Second, kFieldBytes),
    VELTRAN_FIELD("Minute", SchedTimeOfDay, Minute, kFieldBytes),
    VELTRAN_FIELD("Hour", SchedTimeOfDay, Hour, kFieldBytes),
    VELTRAN_END,
};

// Serves the task's Begin and End as well as the date in each time stamp. Year is kFieldBytes like
// Day and Month; its width comes from sizeof, so the row follows the member if that grows.
const FieldDescriptor kDateFields[] = {
    VELTRAN_FIELD("Day", SchedDate, Day, kFieldBytes),
    VELTRAN_FIELD("Month", SchedDate, Month, kFieldBytes),
    VELTRAN_FIELD("Year", SchedDate, Year, kFieldBytes),
    VELTRAN_END,
};

// Time and Date are nested records with names of their own, not one combined value. Pad has a row
// too and so belongs to the stored record.
const FieldDescriptor kTimeStampFields[] = {
    VELTRAN_RECORD("Time", SchedTimeStamp, Time, kTimeOfDayFields),
    VELTRAN_RECORD("Date", SchedTimeStamp, Date, kDateFields),
    VELTRAN_FIELD("Pad", SchedTimeStamp, Pad, kFieldBytes),
    VELTRAN_END,
};

// Used twice in the run state, for Last and for PreviousSuccessful. Reserved1 to Reserved4 are
// reached a second time through rows of kRunStateFields that point into Last, so a change to one
// of these members concerns both tables.
const FieldDescriptor kRunResultFields[] = {
    VELTRAN_RECORD("Run", task_run_result, Run, kTimeStampFields),
    VELTRAN_FIELD("Reserved3", task_run_result, Reserved3, kFieldUInt32),
    VELTRAN_FIELD("Reserved4", task_run_result, Reserved4, kFieldUInt32),
    VELTRAN_RECORD("Exit", task_run_result, Exit, kTimeStampFields),
    VELTRAN_FIELD("Reserved5", task_run_result, Reserved5, kFieldUInt32),
    VELTRAN_FIELD("Reserved6", task_run_result, Reserved6, kFieldUInt32),
    VELTRAN_FIELD("ExitCode", task_run_result, ExitCode, kFieldUInt32),
    VELTRAN_FIELD("Reserved1", task_run_result, Reserved1, kFieldUInt32),
    VELTRAN_FIELD("Reserved2", task_run_result, Reserved2, kFieldUInt32),
    VELTRAN_END,
};

// The Reserved rows carry Last's fields a second time; read after Last, they decide.
const FieldDescriptor kRunStateFields[] = {
    VELTRAN_RECORD("Last", task_run_state, Last, kRunResultFields),
    VELTRAN_RECORD("LastChanged", task_run_state, LastChanged, kTimeStampFields),
    VELTRAN_FIELD("Reserved1", task_run_state, Last.Reserved1, kFieldUInt32),
    VELTRAN_FIELD("Reserved2", task_run_state, Last.Reserved2, kFieldUInt32),
    VELTRAN_RECORD("LastTried", task_run_state, LastTried, kTimeStampFields),
    VELTRAN_FIELD("Reserved3", task_run_state, Last.Reserved3, kFieldUInt32),
    VELTRAN_FIELD("Reserved4", task_run_state, Last.Reserved4, kFieldUInt32),
    VELTRAN_FIELD("LastTryType", task_run_state, LastTryType, kFieldBytes),
    VELTRAN_FIELD("LastError", task_run_state, LastError, kFieldUInt32),
    VELTRAN_RECORD("PreviousSuccessful", task_run_state, PreviousSuccessful, kRunResultFields),
    VELTRAN_FIELD("Flags", task_run_state, Flags, kFieldUInt32),
    VELTRAN_FIELD("State", task_run_state, State, kFieldBytes),
    VELTRAN_FIELD("Pad", task_run_state, Pad, kFieldBytes),
    VELTRAN_RECORD("Next", task_run_state, Next, kTimeStampFields),
    VELTRAN_RECORD("NextRetry", task_run_state, NextRetry, kTimeStampFields),
    VELTRAN_FIELD("LastTryFailFlags", task_run_state, LastTryFailFlags, kFieldUInt32),
    VELTRAN_FIELD("RunCounter", task_run_state, RunCounter, kFieldUInt32),
    VELTRAN_FIELD("ProcessId", task_run_state, ProcessId, kFieldUInt32),
    VELTRAN_FIELD("TaskFailedRetriesLeft", task_run_state, TaskFailedRetriesLeft, kFieldUInt32),
    VELTRAN_END,
};

// Holds the settings together with the run state: ReadOnly is an ordinary nested row, so saving a
// task stores its history along with its schedule. GetNextStartTime depends on several of these
// rows, among them Flags, Time, TimeInterval, EndTime and the State inside ReadOnly. The kind is
// written by hand while the size comes from sizeof, so a member that changes its type needs its
// kind checked as well. For kFieldText16 rows the size is likewise that of the member in bytes,
// not a number of characters.
const FieldDescriptor kTaskFields[] = {
    VELTRAN_FIELD("Flags", task_parameters, Flags, kFieldUInt32),
    VELTRAN_FIELD("FlagsEx", task_parameters, FlagsEx, kFieldUInt32),
    VELTRAN_FIELD("Type", task_parameters, Type, kFieldBytes),
    VELTRAN_RECORD("Time", task_parameters, Time, kTimeOfDayFields),
    VELTRAN_RECORD("Begin", task_parameters, Begin, kDateFields),
    VELTRAN_RECORD("End", task_parameters, End, kDateFields),
    VELTRAN_FIELD("Extra", task_parameters, Extra, kFieldBytes),
    VELTRAN_FIELD("ExecCmd", task_parameters, ExecCmd, kFieldText16),
    VELTRAN_FIELD("ExecFlags", task_parameters, ExecFlags, kFieldUInt32),
    VELTRAN_FIELD("ExecDir", task_parameters, ExecDir, kFieldText16),
    VELTRAN_FIELD("Product", task_parameters, Product, kFieldUInt32),
    VELTRAN_RECORD("ReadOnly", task_parameters, ReadOnly, kRunStateFields),
    VELTRAN_FIELD("Mutexes", task_parameters, Mutexes, kFieldUInt32),
    VELTRAN_FIELD("Clients", task_parameters, Clients, kFieldUInt32),
    VELTRAN_FIELD("Servers", task_parameters, Servers, kFieldUInt32),
    VELTRAN_FIELD("FlagsLater", task_parameters, FlagsLater, kFieldUInt32),
    VELTRAN_FIELD("Guid", task_parameters, Guid, kFieldText16),
    VELTRAN_FIELD("ExecApp", task_parameters, ExecApp, kFieldText16),
    VELTRAN_FIELD("ProductSpecificFlags", task_parameters, ProductSpecificFlags, kFieldUInt32),
    VELTRAN_FIELD("ShowWindow", task_parameters, ShowWindow, kFieldBytes),
    VELTRAN_FIELD("Delay", task_parameters, Delay, kFieldBytes),
    VELTRAN_FIELD("InternalUser", task_parameters, InternalUser, kFieldUInt32),
    VELTRAN_FIELD("AutoDeleteDelay", task_parameters, AutoDeleteDelay, kFieldUInt32),
    VELTRAN_FIELD("RunSkipCount", task_parameters, RunSkipCount, kFieldUInt32),
    VELTRAN_FIELD("TimeInterval", task_parameters, TimeInterval, kFieldUInt32),
    VELTRAN_RECORD("EndTime", task_parameters, EndTime, kTimeOfDayFields),
    VELTRAN_FIELD("ManagerApiFlags", task_parameters, ManagerApiFlags, kFieldBytes),
    VELTRAN_RECORD("RecurringTimeIntervalStart", task_parameters, RecurringTimeIntervalStart,
                   kTimeOfDayFields),
    VELTRAN_FIELD("RecurringTimeIntervalDuration", task_parameters, RecurringTimeIntervalDuration,
                  kFieldUInt32),
    VELTRAN_FIELD("SkipCount", task_parameters, SkipCount, kFieldUInt32),
    VELTRAN_FIELD("FlagsEx2", task_parameters, FlagsEx2, kFieldUInt32),
    VELTRAN_FIELD("DayMaskForTimeIntervalCondition", task_parameters,
                  DayMaskForTimeIntervalCondition, kFieldBytes),
    VELTRAN_FIELD("SleepIntervalMask", task_parameters, SleepIntervalMask, kFieldBytes),
    VELTRAN_RECORD("SleepIntervalStart", task_parameters, SleepIntervalStart, kTimeOfDayFields),
    VELTRAN_FIELD("SleepIntervalDuration", task_parameters, SleepIntervalDuration, kFieldUInt32),
    VELTRAN_FIELD("BatteryLevel", task_parameters, BatteryLevel, kFieldBytes),
    VELTRAN_FIELD("ExecDelay", task_parameters, ExecDelay, kFieldUInt32),
    VELTRAN_END,
};

// Op and Status name the same field; read later, Status decides.
const FieldDescriptor kTaskFileFields[] = {
    VELTRAN_FIELD("Version", task_file_record, Version, kFieldUInt32),
    VELTRAN_FIELD("Id", task_file_record, Id, kFieldUInt32),
    VELTRAN_FIELD("Misc", task_file_record, Misc, kFieldUInt32),
    VELTRAN_FIELD("Op", task_file_record, Status, kFieldUInt32),
    VELTRAN_FIELD("Status", task_file_record, Status, kFieldUInt32),
    VELTRAN_RECORD("Task", task_file_record, Task, kTaskFields),
    VELTRAN_END,
};

// A flat record with two process ids, both kept as unsigned 32-bit values, the type that
// IsProcessAlive and GetProcessStartTime take.
const FieldDescriptor kInternalDataFields[] = {
    VELTRAN_FIELD("WrapperPid", task_internal_data, WrapperPid, kFieldUInt32),
    VELTRAN_FIELD("TaskPid", task_internal_data, TaskPid, kFieldUInt32),
    VELTRAN_END,
};

// Even a single value gets a table with its end row, so that it passes through the same save and
// load functions as a whole task.
const FieldDescriptor kSessionResultFields[] = {
    VELTRAN_FIELD("RetCode", task_session_result, RetCode, kFieldUInt32),
    VELTRAN_END,
};
