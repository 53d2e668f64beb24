// The scheduler's trace log: one file per process in the logs folder of its data folder, written
// only as far as the settings LogFlags and LogLevel allow (by default nothing). Lines read
// "<local time> <log name>(<process id>)(<task id>): <text>"; their texts begin with a part word
// and the operation's name, "%s:%s:".
#pragma once

#include <cstdint>
#include <string>

// Levels: changes and errors, and traces.
constexpr int32_t kSchedulerChange = 30;
constexpr int32_t kSchedulerTrace = 100;
// The flag mask of almost every line.
constexpr uint32_t kSchedulerLogMask = 1024;

// Formats the text as printf does and writes it with WriteSchedulerLog.
void SchedulerLog(int32_t level, uint32_t flag_mask, uint32_t task_id, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// A line of the usual form, "<part>:<operation>:<text>", with the usual flag mask; `part` and
// `operation` are narrow texts and `format` a literal.
#define SCHEDULER_PART_LOG(level, task_id, part, operation, format, ...) \
    SchedulerLog(level, kSchedulerLogMask, task_id, "%s:%s:" format, part, operation, ##__VA_ARGS__)

// Writes one line when (flag_mask & LogFlags) is not zero and LogLevel is at least `level`.
// Answers false when the line was written and true otherwise (the answer is inverted).
bool WriteSchedulerLog(int32_t level, uint32_t flag_mask, uint32_t task_id, const char* text);

// "<UTC time as %04d.%02d.%02d-%02d.%02d.%02d.%03d>-", `name` and "-" when `name` is not empty,
// a new GUID's text, `suffix` when given, ".log".
std::string MakeLogFileName(const char* name, const char* suffix);
