// Common::Mutex: the recursive mutex of every subsystem, mostly a static guarding a table.
#pragma once

#include <pthread.h>

#include "core/common/noncopyable.h"

namespace Common {

class Mutex : private NonCopyable {
public:
    // Constant-initialised, so a static mutex is usable from any static initialiser.
    constexpr Mutex() noexcept : mutex_(PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP) {}
    ~Mutex();

    void Lock() noexcept;
    void Unlock() noexcept;

private:
    pthread_mutex_t mutex_;
};

}  // namespace Common
