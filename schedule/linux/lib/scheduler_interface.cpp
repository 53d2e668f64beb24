/*
 * Keeps one process-wide record of who is running, filled by InitSchedulerInterface and read by
 * the getters and isRoot. No lock guards it, so the initialisation belongs before other threads
 * use it.
 */
#include "schedule/linux/lib/scheduler_interface.h"

#include <unistd.h>

#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_reset.h"

namespace {

constexpr int32_t kRootAccount = 1;
constexpr int32_t kUserAccount = 0;

struct InterfaceState {
    bool initialised = false;
    int32_t account_kind = 0;
    int32_t process_id = 0;
    std::string log_name = "unknown";
};

InterfaceState& State() {
    static InterfaceState state;
    return state;
}

}  // namespace

void ForgetSchedulerInterface() { State() = InterfaceState(); }

void InitSchedulerInterface(const std::string& log_name) {
    InterfaceState& state = State();
    state.process_id = static_cast<int32_t>(getpid());
    // The effective user counts, so a set-user-ID root program is root here whoever started it.
    state.account_kind = geteuid() == 0 ? kRootAccount : kUserAccount;
    state.log_name = log_name;
    state.initialised = true;
}

bool isRoot() {
    const InterfaceState& state = State();
    if (!state.initialised) {
        // Logged at the change level, so it already shows at LogLevel 30, while the trace below
        // needs 100.
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:INIT_FAILED", "Intf", "isRoot");
        return true;
    }
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start.", "Intf", "isRoot");
    return state.account_kind == kRootAccount;
}

int32_t GetSchedulerProcessId() { return State().process_id; }

std::string GetSchedulerLogName() { return State().log_name; }
