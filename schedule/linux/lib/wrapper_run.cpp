/*
 * Starts the wrapper program at once instead of through cron. RunNoWait and RunWait just log and
 * pick the wait flag; RunInternal builds one shell line from GetCommand, runs it and turns the
 * shell's status into a scheduler result.
 */
#include <string>

#include "core/linex/create_process.h"
#include "schedule/linux/lib/scheduler_command.h"
#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_results.h"
#include "schedule/linux/lib/wrapper_command.h"

namespace {

constexpr char kPart[] = "PShed";
// The flag mask of the direct-run line.
constexpr uint32_t kDirectRunMask = 1088;

}  // namespace

uint32_t WrapperCommand::RunInternal(bool wait, uint32_t delay) const {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start. wait=%d, delay=%d", kPart,
                 "RunInternal", wait ? 1 : 0, static_cast<int>(delay));
    if (!IsValid()) {
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Incorrect command.", kPart,
                     "RunInternal");
        return kSchedulerBadCommand;
    }
    std::string command = GetCommand();
    // The switch has to come before the "&", which ends the command for the shell: a delay of 5
    // without waiting gives "... -w 5 &".
    if (delay != 0) command += " -w " + std::to_string(delay);
    if (!wait) command += " &";
    SchedulerLog(kSchedulerChange, kDirectRunMask, 0, "Run command '%s' directly", command.c_str());
    ObserveSchedulerCommand(command);
    // With "&" the shell answers once the job is started, so a failure of the wrapper itself shows
    // in the status only when waiting.
    const int status = LinuxEx::RunProcessAndWait(command.c_str());
    if (status != 0) {
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:command '%s' ret=%d", kPart,
                     "RunInternal", command.c_str(), status);
        return kSchedulerCommandFailed;
    }
    return kSchedulerOk;
}

uint32_t WrapperCommand::RunNoWait(uint32_t delay) const {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start.", kPart, "RunNoWait");
    return RunInternal(false, delay);
}

uint32_t WrapperCommand::RunWait(uint32_t delay) const {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start.", kPart, "RunWait");
    return RunInternal(true, delay);
}
