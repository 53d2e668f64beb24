#include "schedule/linux/lib/postpone_run_lock.h"

#include <cerrno>

#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/scheduler_dirs.h"
#include "schedule/linux/lib/scheduler_text.h"

PostponeRunLock::PostponeRunLock(const std::string& name, uint32_t number)
    : lock_(std::make_shared<flockhelper>(SchedulerFixedDirPath(SchedulerDir::kPostponeRuns) + "/" +
                                          name + UnsignedText(number))) {}

void PostponeRunLock::Lock() { static_cast<void>(lock_->LockExclusive(true)); }

bool PostponeRunLock::IsBusy() {
    if (lock_->GetState() == 2) return false;
    // Only a refusal means another holder; a lock file that cannot be made holds nothing back.
    const bool busy = lock_->TryLockExclusive() == EWOULDBLOCK;
    lock_->Unlock();
    return busy;
}
