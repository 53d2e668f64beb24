/*
 * Blocks threads on one condition variable per waiting call rather than one for the whole event. A
 * wait takes a set signal at once; otherwise it lists a record from its own stack, sleeps on it
 * and unlists it before returning. Set walks that list in order of arrival and hands the signal
 * over by writing the event's address into a record. Where both locks are held, the event's mutex
 * is taken first and the waiter's second.
 */
#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "core/common/safe_assert.h"
#include "core/common/unix/event.h"
#include "core/common/unix/event_detail.h"
#include "core/common/unix/monotonic_wait.h"

namespace Common {

namespace {

constexpr char kSourceFile[] = "core/common/unix/event_unix";
// No event can sit at this address, so the mark cannot be mistaken for a waking event or for the
// null of a pending wait.
constexpr uintptr_t kTimedOut = ~uintptr_t{0};

}  // namespace

// One per blocking Wait call, on the waiting thread's stack.
struct Event::Waiter : private NonCopyable {
    pthread_cond_t condition;
    pthread_mutex_t mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;  // guards SignaledBy
    // Null while waiting, the waking event's address, or kTimedOut once the waiter gave up.
    uintptr_t SignaledBy = 0;

    // The clock must match the one MonotonicDeadline reads, or the deadline in WaitForSignal would
    // mean nothing.
    Waiter() { detail::InitMonotonicCondition(&condition); }
    ~Waiter() {
        pthread_cond_destroy(&condition);
        pthread_mutex_destroy(&mutex);
    }

    uintptr_t WaitForSignal(uint32_t millisec) {
        pthread_mutex_lock(&mutex);
        if (millisec == Event::kInfinite) {
            // Set may have filled SignaledBy before this thread got the lock, so it is tested
            // before the first sleep as well as after each wake-up.
            while (SignaledBy == 0) {
                const int res = pthread_cond_wait(&condition, &mutex);
                COMMON_SAFE_ASSERT(res == 0 || !"pthread_cond_wait() failed", kSourceFile, 103);
            }
        } else {
            // Computed once, so spurious wake-ups do not lengthen the wait.
            const timespec deadline = detail::MonotonicDeadline(millisec);
            while (SignaledBy == 0) {
                if (pthread_cond_timedwait(&condition, &mutex, &deadline) == ETIMEDOUT) break;
            }
            // Marked under the waiter's lock, so a later Set skips this waiter.
            if (SignaledBy == 0) SignaledBy = kTimedOut;
        }
        const uintptr_t result = SignaledBy;
        pthread_mutex_unlock(&mutex);
        return result;
    }
};

Event::Event(bool manual_reset, bool initially_signaled) noexcept
    : EVENT_DATA{Mutex(), nullptr, manual_reset, initially_signaled} {}

Event::~Event() {
    if (EVENT_DATA.Waiters != nullptr) {
        COMMON_SAFE_ASSERT(
            EVENT_DATA.Waiters->empty() || !"Destroying Event which is being Wait()'ed for",
            kSourceFile, 191);
        delete EVENT_DATA.Waiters;
    }
}

void Event::Set() noexcept {
    EVENT_DATA.mutex.Lock();
    // Signals do not add up: two calls with nobody waiting release one auto-reset wait.
    if (!EVENT_DATA.signaled) {
        EVENT_DATA.signaled = true;
        if (EVENT_DATA.Waiters != nullptr) {
            for (Waiter* waiter : *EVENT_DATA.Waiters) {
                if (!COMMON_SAFE_ASSERT(waiter, kSourceFile, 213)) continue;
                pthread_mutex_lock(&waiter->mutex);
                // A waiter that was woken or timed out stays listed until it gets the event's
                // mutex. With A timed out and B and C waiting, an auto-reset event passes over A,
                // wakes B and stops; a manual-reset event wakes B and C and stays signaled.
                if (waiter->SignaledBy != 0) {
                    pthread_mutex_unlock(&waiter->mutex);
                    continue;
                }
                waiter->SignaledBy = reinterpret_cast<uintptr_t>(this);
                pthread_cond_signal(&waiter->condition);
                if (EVENT_DATA.manual_reset) {
                    pthread_mutex_unlock(&waiter->mutex);
                    continue;
                }
                EVENT_DATA.signaled = false;
                pthread_mutex_unlock(&waiter->mutex);
                break;
            }
        }
    }
    EVENT_DATA.mutex.Unlock();
}

void Event::Reset() noexcept {
    EVENT_DATA.mutex.Lock();
    EVENT_DATA.signaled = false;
    EVENT_DATA.mutex.Unlock();
}

bool Event::Wait(uint32_t millisec) noexcept {
    Waiter waiter;
    EVENT_DATA.mutex.Lock();
    if (EVENT_DATA.signaled) {
        EVENT_DATA.signaled = EVENT_DATA.manual_reset;
        EVENT_DATA.mutex.Unlock();
        return true;
    }
    if (millisec == 0) {
        EVENT_DATA.mutex.Unlock();
        return false;
    }
    if (EVENT_DATA.Waiters == nullptr) EVENT_DATA.Waiters = new std::vector<Waiter*>();
    // Listed under the same lock as the test of the signal, so no Set can fall between the two.
    EVENT_DATA.Waiters->push_back(&waiter);
    EVENT_DATA.mutex.Unlock();

    waiter.WaitForSignal(millisec);

    // The record dies with this call, so it must leave the list first; taking the mutex also waits
    // out a Set still using it.
    EVENT_DATA.mutex.Lock();
    auto& waiters = *EVENT_DATA.Waiters;
    waiters.erase(std::remove(waiters.begin(), waiters.end(), &waiter), waiters.end());
    EVENT_DATA.mutex.Unlock();
    // Read under no lock: no Set touches a waiter once it has left the list.
    const bool result = waiter.SignaledBy == reinterpret_cast<uintptr_t>(this);
    COMMON_SAFE_ASSERT(millisec != ~0U || result, kSourceFile, 273);
    return result;
}

}  // namespace Common

namespace Common::detail {

// Includes waits that have ended but are not yet off the list.
size_t GetEventWaiterCount(Event& event) {
    event.EVENT_DATA.mutex.Lock();
    const size_t count = event.EVENT_DATA.Waiters ? event.EVENT_DATA.Waiters->size() : 0;
    event.EVENT_DATA.mutex.Unlock();
    return count;
}

}  // namespace Common::detail
