/*
 * Runs a command with its output on a stream. POpen records the pid under the stream, since a FILE
 * does not carry it, and PClose looks it up there to wait for the command.
 */
#include "core/linex/popen.h"

#include <unistd.h>

#include <map>

#include "core/common/safe_assert.h"
#include "core/common/unix/mutex.h"
#include "core/common/unix/scoped_lock.h"
#include "core/linex/create_process.h"

namespace LinuxEx {

namespace {

Common::Mutex g_streams_mutex;
std::map<FILE*, int> g_streams;  // stream to the pid of its command

}  // namespace

FILE* POpen(const std::string& command_line, const char* const* env) {
    int output = 1;
    const int pid = StartProcess(command_line.c_str(), true, nullptr, &output, env);
    if (pid == -1) return nullptr;
    FILE* stream = fdopen(output, "r");
    if (stream == nullptr) {
        // A failed fdopen leaves the descriptor open. It is closed before the wait, or a command
        // still writing could block with no reader.
        close(output);
        WaitProcessIfStarted(pid);
        return nullptr;
    }
    Common::ScopedLock<Common::Mutex> lock(g_streams_mutex);
    g_streams[stream] = pid;
    return stream;
}

int PClose(FILE* stream) {
    int pid = -1;
    {
        Common::ScopedLock<Common::Mutex> lock(g_streams_mutex);
        const auto it = g_streams.find(stream);
        if (it == g_streams.end()) {
            COMMON_SAFE_ASSERT(!"ERROR file descriptor was not created by POpen",
                               "core/linex/linux_misc", 410);
            return -1;
        }
        pid = it->second;
        // Erased before fclose, after which a new stream may get the same address. The lock ends
        // here too, so a slow command does not hold up other callers.
        g_streams.erase(it);
    }
    fclose(stream);
    return WaitProcessIfStarted(pid);
}

}  // namespace LinuxEx
