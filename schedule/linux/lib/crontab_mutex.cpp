/*
 * Puts a numbered lock shared between processes on top of a file lock, on the path that
 * GetMutexName gives for the number. Lock and TryLock both go through Take, which makes the lock
 * object when needed and locks it. Unlock drops that object, and destruction does the same.
 */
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

int crontab_mutex::Lock() { return Take("Lock", true); }

int crontab_mutex::TryLock() { return Take("TryLock", false); }

int crontab_mutex::Take(const char* operation, bool wait) {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start.no=%d", kPart, operation,
                 number_);
    std::string path;
    GetMutexName(number_, path);
    // A waiting call starts from a new lock object. The assignment destroys the old one before
    // LockExclusive runs, so a lock still held through this object cannot block its own wait. A
    // TryLock that failed leaves its object for the next try.
    if (wait || lock_ == nullptr) lock_ = std::make_unique<flockhelper>(path);
    const int error = wait ? lock_->LockExclusive(true) : lock_->TryLockExclusive();
    if (error == 0)
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Mutex %d %s OK.", kPart,
                     operation, number_, operation);
    else
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Mutex %d %s failed(%d).", kPart,
                     operation, number_, operation, error);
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
