/*
 * Forwards to a recursive pthread mutex: the owning thread may lock it again, and must unlock it
 * once for each lock.
 */
#include "core/common/safe_assert.h"
#include "core/common/unix/mutex.h"

namespace Common {

Mutex::~Mutex() { pthread_mutex_destroy(&mutex_); }

void Mutex::Lock() noexcept { pthread_mutex_lock(&mutex_); }

void Mutex::Unlock() noexcept {
    const int ret = pthread_mutex_unlock(&mutex_);
    COMMON_SAFE_ASSERT(ret == 0 && "Probably unlock from non-owner thread!",
                       "core/common/unix/mutex_unix", 51);
}

}  // namespace Common
