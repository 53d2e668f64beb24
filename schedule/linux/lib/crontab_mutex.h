// A machine-wide mutex of the scheduler, numbered: an exclusive flock of its file (ipc_names.h).
// A task that lists mutex n runs only while it holds it. Closing the file, at Unlock, at
// destruction or when the process ends, releases it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/common/noncopyable.h"

class flockhelper;

class crontab_mutex : private Common::NonCopyable {
public:
    explicit crontab_mutex(int32_t number);
    // Unlocks.
    virtual ~crontab_mutex();

    // Waits for the mutex: 0 once held, else the errno of the lock file.
    virtual int Lock();
    // Takes the mutex only when it is free: 0 once held, EWOULDBLOCK (11) while another holds it,
    // else the errno of the lock file.
    virtual int TryLock();
    virtual void Unlock();
    virtual int32_t GetNo();

private:
    // Takes the mutex through a new lock object (waiting), or through the one there is (not
    // waiting); `operation` names the call in the log.
    int Take(const char* operation, bool wait);

    int32_t number_;
    std::unique_ptr<flockhelper> lock_;
};
