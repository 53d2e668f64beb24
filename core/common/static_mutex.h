// Common::StaticMutex: a recursive mutex for static storage. Its zero state is an unlocked
// mutex, so it works before its constructor has run and after its destroy step at exit; it
// creates a semaphore only once two threads contend.
#pragma once

#include <cstdint>

#include "core/common/noncopyable.h"

namespace Common {

namespace detail {
struct StaticMutexInspector;
}

class StaticMutex : private NonCopyable {
public:
    // For static storage only. Changes nothing (the zero state is already valid, and the mutex
    // may be in use already); registers Destroy as the instance's exit step. There is no
    // destructor, so static destructors that run later may still use the mutex.
    StaticMutex() noexcept;

    void Lock() noexcept;
    void Unlock() noexcept;
    // Frees the semaphore, and from now on frees it whenever the mutex is taken without waiters.
    void Destroy() noexcept;

private:
    friend struct detail::StaticMutexInspector;

    uintptr_t GetSemaphore(bool wait_if_torn_down) noexcept;
    void ReleaseIfIdle() noexcept;

    // No member initialisers: a constructor must not overwrite the state of a mutex that a
    // static initialiser of another file has already locked.
    int64_t lock_count_;   // atomic: Lock calls not yet matched by Unlock, of all threads
    int64_t recursion_;    // the owner's nesting depth, written by the owner only
    uint64_t owner_;       // atomic (relaxed): the owner's thread id, 0 when free
    uintptr_t semaphore_;  // atomic: 0 none, all ones being torn down, else a sem_t*
    uint8_t Guard[3];
    bool destroyed_;
};

}  // namespace Common
