#include "schedule/linux/lib/crontab_mutex.h"

#include <string>

#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/ipc_names.h"
#include "schedule/linux/lib/scheduler_log.h"

namespace {

constexpr char kPart[] = "Mutex";

}  // namespace

crontab_mutex::crontab_mutex(int32_t number) : number_(number) {}

crontab_mutex::~crontab_mutex() { Unlock(); }

int crontab_mutex::Lock() {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start.no=%d", kPart, "Lock",
                 number_);
    std::string path;
    GetMutexName(number_, path);
    lock_ = std::make_unique<flockhelper>(path);
    const int error = lock_->LockExclusive(true);
    if (error == 0)
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Mutex %d Lock OK.", kPart,
                     "Lock", number_);
    else
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Mutex %d Lock failed(%d).",
                     kPart, "Lock", number_, error);
    return error;
}

int crontab_mutex::TryLock() {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start.no=%d", kPart, "TryLock",
                 number_);
    std::string path;
    GetMutexName(number_, path);
    if (lock_ == nullptr) lock_ = std::make_unique<flockhelper>(path);
    const int error = lock_->TryLockExclusive();
    if (error == 0)
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Mutex %d TryLock OK.", kPart,
                     "TryLock", number_);
    else
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Mutex %d TryLock failed(%d).",
                     kPart, "TryLock", number_, error);
    return error;
}

void crontab_mutex::Unlock() {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start.no=%d", kPart, "Unlock",
                 number_);
    if (lock_ == nullptr) return;
    lock_->Unlock();
    lock_.reset();
}

int32_t crontab_mutex::GetNo() { return number_; }
