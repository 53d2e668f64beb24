// The machine-wide resources of a task's run, numbered by the bits of its masks: the mutexes
// that must be free to start and are held while it runs, the servers that must run for it to
// start, and the servers that it provides while it runs. Mutexes are taken one by one without
// waiting and all given back when one is busy, so two tasks that share mutexes never deadlock.
#include <cerrno>
#include <memory>

#include "schedule/linux/lib/crontab_client.h"
#include "schedule/linux/lib/crontab_mutex.h"
#include "schedule/linux/lib/crontab_server.h"
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/crontab_task_log.h"
#include "schedule/linux/lib/scheduler_results.h"

namespace {

constexpr uint32_t kMutexBusy = 4;
constexpr uint32_t kMutexTaken = 2;

template <typename Visit>
void ForEachBit(uint32_t mask, Visit visit) {
    for (uint32_t n = 0; n < 32; ++n) {
        if ((mask & (1u << n)) != 0 && !visit(n)) return;
    }
}

}  // namespace

uint32_t crontab_task::TryPendingMutexes(uint32_t mask, uint32_t& number) {
    uint32_t result = kSchedulerOk;
    ForEachBit(mask, [&](uint32_t n) {
        crontab_mutex mutex(static_cast<int32_t>(n));
        if (mutex.TryLock() != EWOULDBLOCK) return true;  // unlocked as it goes
        number = n;
        TASK_LOG(kSchedulerChange, "TryPendingMutexes", "mutex %d busy.", static_cast<int>(n));
        result = kMutexBusy;
        return false;
    });
    return result;
}

void crontab_task::TryPendingServers(uint32_t mask, uint32_t& number, uint32_t& failure) {
    ForEachBit(mask, [&](uint32_t n) {
        if (crontab_client(static_cast<int32_t>(n)).CheckServer()) return true;
        number = n;
        TASK_LOG(kSchedulerChange, "TryPendingServers", "No server %d.", static_cast<int>(n));
        failure = kSchedulerNoTask;
        return false;
    });
}

uint32_t crontab_task::GetMutexes(uint32_t mask) {
    uint32_t result = kSchedulerOk;
    ForEachBit(mask, [&](uint32_t n) {
        auto mutex = std::make_unique<crontab_mutex>(static_cast<int32_t>(n));
        if (mutex->TryLock() != 0) {
            PutMutexes();
            result = kMutexTaken;
            return false;
        }
        held_mutexes_.push_back(std::move(mutex));
        return true;
    });
    TASK_LOG(kSchedulerTrace, "GetMutexes", "ret=%d", static_cast<int>(result));
    return result;
}

uint32_t crontab_task::PutMutexes() {
    while (!held_mutexes_.empty()) held_mutexes_.pop_back();  // each unlocks as it goes
    TASK_LOG(kSchedulerTrace, "PutMutexes", "OK.");
    return 1;
}

std::unique_ptr<crontab_mutex> crontab_task::WaitMutex(uint32_t number) {
    auto mutex = std::make_unique<crontab_mutex>(static_cast<int32_t>(number));
    mutex->Lock();
    TASK_LOG(kSchedulerTrace, "WaitMutex", "OK. no=%d", static_cast<int>(number));
    return mutex;
}

uint32_t crontab_task::RegisterServers(uint32_t mask) {
    TASK_LOG(kSchedulerTrace, "RegisterServers", "Start. req=0x%x", mask);
    if (mask == 0) return kSchedulerOk;
    ForEachBit(mask, [&](uint32_t n) {
        auto server = std::make_unique<crontab_server>(static_cast<int32_t>(n));
        server->Start();
        servers_.push_back(std::move(server));
        return true;
    });
    TASK_LOG(kSchedulerTrace, "RegisterServers", "OK.");
    return kSchedulerOk;
}

uint32_t crontab_task::PutServers() {
    while (!servers_.empty()) servers_.pop_back();  // each stops as it goes
    TASK_LOG(kSchedulerTrace, "PutServers", "OK.");
    return 1;
}
