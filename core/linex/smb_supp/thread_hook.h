// The process-wide thread-creation hook: how the network code starts a thread of its own.
#pragma once

#include <memory>

#include "core/common/unix/thread.h"

// Creates and starts a Common::Thread running `routine` with `argument`.
std::unique_ptr<Common::Thread> CreateCommonThread(Common::Thread::StartRoutine routine,
                                                   void* argument);

struct ThreadCreationHook {
    std::unique_ptr<Common::Thread> (*function)(Common::Thread::StartRoutine routine,
                                                void* argument);
    void* datum;
};

// {CreateCommonThread, null}, set at start-up.
const ThreadCreationHook& GetThreadCreationHook();
