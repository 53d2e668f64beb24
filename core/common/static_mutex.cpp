#include "core/common/static_mutex.h"

#include <semaphore.h>

#include "core/common/safe_assert.h"
#include "core/common/unix/thread.h"

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dso_handle);
extern "C" void* __dso_handle;

namespace Common {

namespace {

constexpr uintptr_t kTornDown = ~uintptr_t{0};

sem_t* AsSemaphore(uintptr_t word) { return reinterpret_cast<sem_t*>(word); }

void Fence() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

void SemWait(sem_t* semaphore) {
    while (sem_wait(semaphore) != 0) {
    }
}

void FreeSemaphore(uintptr_t word) {
    sem_destroy(AsSemaphore(word));
    delete AsSemaphore(word);
}

}  // namespace

StaticMutex::StaticMutex() noexcept {
    // The compiler takes an object's bytes as undefined when its constructor starts; these bytes
    // are the state a static initialiser of another file may already have set, so reload them.
    __asm__ volatile("" : : "r"(this) : "memory");
    COMMON_SAFE_ASSERT(!(Guard[0] || Guard[1] || Guard[2]), "core/common/static_mutex", 20);
    __cxa_atexit([](void* mutex) { static_cast<StaticMutex*>(mutex)->Destroy(); }, this,
                 &__dso_handle);
}

uintptr_t StaticMutex::GetSemaphore(bool wait_if_torn_down) noexcept {
    auto spin_while_torn_down = [this](uintptr_t word) {
        while (word == kTornDown) {
            __builtin_ia32_pause();
            word = __atomic_load_n(&semaphore_, __ATOMIC_SEQ_CST);
        }
        return word;
    };
    uintptr_t word = __atomic_load_n(&semaphore_, __ATOMIC_SEQ_CST);
    if (wait_if_torn_down) word = spin_while_torn_down(word);
    for (;;) {
        if (word != 0) return word;
        auto* created = new sem_t;
        sem_init(created, 0, 0);
        uintptr_t expected = 0;
        const auto fresh = reinterpret_cast<uintptr_t>(created);
        if (__atomic_compare_exchange_n(&semaphore_, &expected, fresh, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
            return fresh;
        }
        FreeSemaphore(fresh);
        if (expected != kTornDown || !wait_if_torn_down) return expected;
        word = spin_while_torn_down(expected);
    }
}

void StaticMutex::ReleaseIfIdle() noexcept {
    const uintptr_t old = __atomic_exchange_n(&semaphore_, kTornDown, __ATOMIC_SEQ_CST);
    // The difference is the number of threads waiting or about to wait.
    if (recursion_ < __atomic_load_n(&lock_count_, __ATOMIC_SEQ_CST)) {
        __atomic_store_n(&semaphore_, old, __ATOMIC_RELAXED);
        Fence();
        return;
    }
    __atomic_store_n(&semaphore_, 0, __ATOMIC_RELAXED);
    Fence();
    if (old != 0) FreeSemaphore(old);
}

void StaticMutex::Lock() noexcept {
    const uint64_t me = GetCurrentThreadId();
    if (__atomic_fetch_add(&lock_count_, 1, __ATOMIC_SEQ_CST) != 0) {
        // Only the owner can find its own id here.
        if (__atomic_load_n(&owner_, __ATOMIC_RELAXED) == me) {
            ++recursion_;
            if (destroyed_) ReleaseIfIdle();
            return;
        }
        // The previous owner hands the mutex over through the semaphore.
        SemWait(AsSemaphore(GetSemaphore(true)));
    }
    recursion_ = 1;
    __atomic_store_n(&owner_, me, __ATOMIC_RELAXED);
    Fence();
    if (destroyed_) ReleaseIfIdle();
}

void StaticMutex::Unlock() noexcept {
    if (--recursion_ != 0) {
        __atomic_sub_fetch(&lock_count_, 1, __ATOMIC_SEQ_CST);
        return;
    }
    __atomic_store_n(&owner_, 0, __ATOMIC_RELAXED);
    Fence();
    // A waiter that has not reached sem_wait yet finds the permit kept by the semaphore.
    if (__atomic_fetch_add(&lock_count_, -1, __ATOMIC_SEQ_CST) - 1 > 0)
        sem_post(AsSemaphore(GetSemaphore(false)));
}

void StaticMutex::Destroy() noexcept {
    Lock();
    destroyed_ = true;
    ReleaseIfIdle();
    Unlock();
}

}  // namespace Common
