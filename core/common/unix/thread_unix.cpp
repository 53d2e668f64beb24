#include <sched.h>
#include <signal.h>

#include <atomic>
#include <cerrno>

#include "core/common/safe_assert.h"
#include "core/common/unix/monotonic_wait.h"
#include "core/common/unix/thread.h"

namespace Common {

namespace {

constexpr char kSourceFile[] = "core/common/unix/thread_unix";

}  // namespace

// Shared by the object and the running thread; whichever drops the last reference frees it.
struct Thread::ThreadData : private NonCopyable {
    pthread_t Handle = 0;  // 0 when there is no thread to join
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t finish;  // broadcast when `finished` is set
    std::atomic<int64_t> references{2};
    StartRoutine routine;
    void* argument;
    // Written by the thread, read by the owner without the lock.
    std::atomic<int32_t> exit_code{-1};
    bool finished = false;

    ThreadData(StartRoutine r, void* a) : routine(r), argument(a) {
        detail::InitMonotonicCondition(&finish);
    }
    ~ThreadData() {
        pthread_cond_destroy(&finish);
        pthread_mutex_destroy(&lock);
    }

    void Release() {
        if (references.fetch_sub(1) == 1) delete this;
    }

    // Under `lock`.
    void MarkFinished() {
        finished = true;
        pthread_cond_broadcast(&finish);
    }
};

namespace {

void* ThreadMain(void* argument) {
    auto* data = static_cast<Thread::ThreadData*>(argument);
    // Without the record lock: a Terminate that holds it while cancelling must not find this
    // thread blocked on it in deferred mode. A cancel that is already pending acts as soon as
    // the type switches.
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    const int32_t result = data->routine(data->argument);
    data->exit_code.store(result, std::memory_order_relaxed);
    pthread_mutex_lock(&data->lock);
    data->MarkFinished();
    pthread_mutex_unlock(&data->lock);
    data->Release();
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

int32_t PriorityOfClass(int32_t priority_class, int32_t current, int32_t min, int32_t max) {
    switch (priority_class) {
        case kThreadPriorityLowest:
            return min;
        case kThreadPriorityBelowNormal:
            return (min + max) / 2 - 1;
        case kThreadPriorityNormal:
            return (min + max) / 2;
        case kThreadPriorityHighest:
            return max;
        default:
            return current;
    }
}

int32_t ClassOfPriority(int32_t priority, int32_t min, int32_t max) {
    if (priority <= min) return kThreadPriorityLowest;
    if (priority < (min + max) / 2) return kThreadPriorityBelowNormal;
    if (priority >= max) return kThreadPriorityHighest;
    return kThreadPriorityNormal;
}

}  // namespace

Thread::Thread(StartRoutine routine, void* argument) : Data(new ThreadData(routine, argument)) {
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    if (pthread_create(&Data->Handle, nullptr, ThreadMain, Data) != 0) {
        SafeAssert("!\"pthread_create failed\"", kSourceFile, 115);
        Data->Handle = 0;
        Data->Release();
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Thread::~Thread() {
    pthread_mutex_lock(&Data->lock);
    if (!COMMON_SAFE_ASSERT(!Data->Handle && "Wait() not called for destroying thread.",
                            kSourceFile, 126)) {
        // The thread runs on and frees the record when it ends.
        pthread_detach(Data->Handle);
    }
    pthread_mutex_unlock(&Data->lock);
    Data->Release();
}

void Thread::Wait() {
    COMMON_SAFE_ASSERT(Data->Handle != pthread_self(), kSourceFile, 163);
    if (Data->Handle != 0) {
        pthread_join(Data->Handle, nullptr);
        Data->Handle = 0;
    }
}

bool Thread::Wait(uint32_t milliseconds) {
    pthread_mutex_lock(&Data->lock);
    if (!Data->finished) {
        const timespec deadline = detail::MonotonicDeadline(milliseconds);
        // Loops over spurious wake-ups: only the finished flag ends the wait early.
        int result = 0;
        while (!Data->finished && (result == 0 || result == EINTR))
            result = pthread_cond_timedwait(&Data->finish, &Data->lock, &deadline);
    }
    const bool finished = Data->finished;
    pthread_mutex_unlock(&Data->lock);
    if (finished) Wait();
    return finished;
}

void Thread::Terminate() {
    pthread_mutex_lock(&Data->lock);
    // No thread was created, or it has ended.
    if (Data->finished || Data->Handle == 0) {
        pthread_mutex_unlock(&Data->lock);
        return;
    }
    if (pthread_equal(Data->Handle, pthread_self())) {
        ThreadData* data = Data;
        data->MarkFinished();
        pthread_mutex_unlock(&data->lock);
        data->Release();
        pthread_exit(nullptr);
    }
    pthread_cancel(Data->Handle);
    pthread_join(Data->Handle, nullptr);
    Data->Handle = 0;
    // The cancelled thread never drops its own reference.
    Data->references.store(1);
    Data->MarkFinished();
    pthread_mutex_unlock(&Data->lock);
}

pthread_t Thread::GetHandle() const { return Data->Handle; }

int32_t Thread::GetExitCode() const { return Data->exit_code.load(std::memory_order_relaxed); }

// The running thread's policy and parameters, under the record lock; false when there is no
// running thread or they cannot be read (reported at `line`).
bool Thread::ReadSchedule(int& policy, sched_param& parameters, unsigned line) {
    if (Data->finished || Data->Handle == 0) return false;
    if (pthread_getschedparam(Data->Handle, &policy, &parameters) == 0) return true;
    COMMON_SAFE_ASSERT(false, kSourceFile, line);
    return false;
}

void Thread::SetPriority(int32_t priority_class) {
    COMMON_SAFE_ASSERT(Data->Handle, kSourceFile, 263);
    pthread_mutex_lock(&Data->lock);
    int policy = 0;
    sched_param parameters{};
    if (ReadSchedule(policy, parameters, 226)) {
        parameters.sched_priority =
            PriorityOfClass(priority_class, parameters.sched_priority,
                            sched_get_priority_min(policy), sched_get_priority_max(policy));
        pthread_setschedparam(Data->Handle, policy, &parameters);
    }
    pthread_mutex_unlock(&Data->lock);
}

int32_t Thread::GetPriority() {
    COMMON_SAFE_ASSERT(Data->Handle, kSourceFile, 272);
    int32_t priority_class = kThreadPriorityNormal;
    pthread_mutex_lock(&Data->lock);
    int policy = 0;
    sched_param parameters{};
    if (ReadSchedule(policy, parameters, 255)) {
        priority_class = ClassOfPriority(parameters.sched_priority, sched_get_priority_min(policy),
                                         sched_get_priority_max(policy));
    }
    pthread_mutex_unlock(&Data->lock);
    return priority_class;
}

uint64_t GetCurrentThreadId() { return static_cast<uint64_t>(pthread_self()); }

}  // namespace Common
