// Test-only view into a static mutex.
#pragma once

#include <cstdint>

#include "core/common/static_mutex.h"

namespace Common::detail {

struct StaticMutexInspector {
    // 0 when the mutex has no semaphore.
    static uintptr_t Semaphore(const StaticMutex& mutex) {
        return __atomic_load_n(&mutex.semaphore_, __ATOMIC_SEQ_CST);
    }
    // Lock calls not yet matched by Unlock (the owner's nesting plus the waiters).
    static int64_t LockCount(const StaticMutex& mutex) {
        return __atomic_load_n(&mutex.lock_count_, __ATOMIC_SEQ_CST);
    }
};

}  // namespace Common::detail
