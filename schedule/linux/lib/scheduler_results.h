// The result codes of the scheduler's operations, which answer numbers and never throw.
#pragma once

#include <cstdint>

constexpr uint32_t kSchedulerOk = 0;
// A program or file could not be used.
constexpr uint32_t kSchedulerNotFound = 2;
constexpr uint32_t kSchedulerAccessDenied = 5;
// An operation that this build does not offer.
constexpr uint32_t kSchedulerNotSupported = 50;
constexpr uint32_t kSchedulerInvalidParameter = 87;
// A command failed.
constexpr uint32_t kSchedulerCommandFailed = 127;
// No such task file, server or process; no more tasks.
constexpr uint32_t kSchedulerNoTask = 15000;
// A substitution reference that names nothing, is not closed or nests too deep.
constexpr uint32_t kSchedulerBadSubstitute = 15003;
// No valid start time.
constexpr uint32_t kSchedulerNoStartTime = 15014;
// A start time less than 60 seconds ahead, and one in the past: too early for cron.
constexpr uint32_t kSchedulerTimeTooEarly = 15015;
constexpr uint32_t kSchedulerTimeInPast = 15016;
// A wrapper command of an invalid mode.
constexpr uint32_t kSchedulerBadCommand = 15017;
// The task is not in the state that the operation needs.
constexpr uint32_t kSchedulerIncorrectState = 15006;
// A task object without a task record.
constexpr uint32_t kSchedulerNoRecord = 0x5A5A5A5B;
