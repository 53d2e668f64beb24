// Common::Thread: a joinable thread that runs a routine with every signal blocked.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <cstdint>

#include "core/common/noncopyable.h"

namespace Common {

// Priority classes of SetPriority and GetPriority.
enum ThreadPriority : int32_t {
    kThreadPriorityLowest = 0,
    kThreadPriorityBelowNormal = 1,
    kThreadPriorityNormal = 2,
    kThreadPriorityHighest = 3,
};

class ThreadAccessor {
public:
    virtual ~ThreadAccessor() = default;
    // Joins the thread.
    virtual void Wait() = 0;
    // True when the thread has ended and was joined within the time.
    virtual bool Wait(uint32_t milliseconds) = 0;
    // Ends the thread wherever it is: a last resort, the routine's resources are not released.
    virtual void Terminate() = 0;
    virtual pthread_t GetHandle() const = 0;
    virtual void SetPriority(int32_t priority_class) = 0;
    virtual int32_t GetPriority() = 0;
    // -1 until the routine has returned, then its result.
    virtual int32_t GetExitCode() const = 0;
};

class Thread : public ThreadAccessor, private NonCopyable {
public:
    using StartRoutine = int32_t (*)(void* argument);

    // Creates and starts the thread. The owner must Wait for it before destroying the object.
    Thread(StartRoutine routine, void* argument);
    ~Thread() override;

    void Wait() override;
    bool Wait(uint32_t milliseconds) override;
    void Terminate() override;
    pthread_t GetHandle() const override;
    void SetPriority(int32_t priority_class) override;
    int32_t GetPriority() override;
    int32_t GetExitCode() const override;

    struct ThreadData;

private:
    bool ReadSchedule(int& policy, sched_param& parameters, unsigned line);

    ThreadData* Data;  // shared with the running thread
};

// The calling thread's identifier (its pthread_t); never 0.
uint64_t GetCurrentThreadId();

}  // namespace Common
