/*
 * Supplies the fixed thread creation hook, whose function makes a Common::Thread from a routine
 * and its argument and hands over ownership.
 */
#include "core/linex/smb_supp/thread_hook.h"

namespace {

const ThreadCreationHook g_hook = {&CreateCommonThread, nullptr};

}  // namespace

std::unique_ptr<Common::Thread> CreateCommonThread(Common::Thread::StartRoutine routine,
                                                   void* argument) {
    return std::make_unique<Common::Thread>(routine, argument);
}

const ThreadCreationHook& GetThreadCreationHook() { return g_hook; }
