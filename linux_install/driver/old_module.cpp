/*
 * Clears a loaded kernel module out of the way by reading its use count from "/proc/modules",
 * signalling the processes that hold its control device and running rmmod. UnloadOldModules makes
 * a SIGTERM pass over each name and a SIGKILL pass if the first fails. Each try inside a pass
 * starts from a fresh use count, because signalled processes let go of the device only as they
 * exit.
 */
#include "linux_install/driver/old_module.h"

#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/linex/create_process.h"
#include "core/linex/find_executable.h"
#include "core/linex/popen.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"
#include "linux_install/engine/system_paths.h"

namespace {

constexpr int kUnloadTries = 5;

// Sends `signal` to every process that has the module's control device open. False when lsof
// cannot run or a process that still exists cannot be signalled.
bool SignalModuleUsers(int signal) {
    const std::string lsof = LinuxEx::FindExecutable("lsof");
    if (lsof.empty()) return false;
    const std::string command = lsof + " -Fp /dev/shotctl";
    NoteCommand(command);
    FILE* stream = LinuxEx::POpen(command);
    if (stream == nullptr) return false;
    char* line = nullptr;
    size_t capacity = 0;
    bool sent = true;
    // An empty list from lsof sends nothing and still counts as success.
    while (sent && getline(&line, &capacity, stream) >= 0) {
        const pid_t pid = ParseLsofProcessId(line);
        // ESRCH means that the process ended after lsof listed it, which is the result wanted
        // anyway.
        if (pid != 0 && kill(pid, signal) != 0 && errno != ESRCH) sent = false;
    }
    free(line);
    LinuxEx::PClose(stream);
    return sent;
}

}  // namespace

pid_t ParseLsofProcessId(const char* line) {
    // The digit test keeps out the blanks and signs that strtol would accept, so "p-5" gives 0.
    if (line[0] != 'p' || line[1] < '0' || line[1] > '9') return 0;
    char* end = nullptr;
    errno = 0;
    const long value = strtol(line + 1, &end, 10);
    // "p1234\n" gives 1234, while "p12x" gives 0 because the number must reach the end of the
    // line.
    if (errno != 0 || value <= 0 || value > INT_MAX || (*end != '\n' && *end != '\0')) return 0;
    return static_cast<pid_t>(value);
}

bool GetModuleRefCount(const char* name, unsigned& use_count) {
    FILE* modules = fopen(SystemPath("/proc/modules").c_str(), "re");
    if (modules == nullptr) return false;
    char* line = nullptr;
    size_t capacity = 0;
    bool found = false;
    while (!found && getline(&line, &capacity, modules) >= 0) {
        // "<name> <size> <use count> <users> <state> <address>"
        const size_t name_length = strcspn(line, " ");
        // The lengths must agree first, so "blkshot" (7) does not match the line of "blkshot26"
        // (9).
        if (name_length != strlen(name) || strncmp(line, name, name_length) != 0) continue;
        unsigned size = 0;
        found = sscanf(line + name_length, " %u %u", &size, &use_count) == 2;
    }
    free(line);
    fclose(modules);
    return found;
}

bool UnloadOldModule(const char* name, int signal) {
    const std::string rmmod = std::string("/sbin/rmmod ") + name;
    for (int attempt = 0; attempt < kUnloadTries; ++attempt) {
        unsigned use_count = 0;
        if (!GetModuleRefCount(name, use_count)) return true;
        // With a use count of 0 nobody needs a signal and rmmod runs at once.
        if (use_count != 0 && !SignalModuleUsers(signal)) return false;
        NoteCommand(rmmod);
        if (LinuxEx::RunProcessAndWait(rmmod.c_str()) == 0) return true;
    }
    return false;
}

void UnloadOldModules() {
    bool all_unloaded = true;
    for (const char* name : {"blkshot", "blkshot26"}) {
        if (!UnloadOldModule(name, SIGTERM) && !UnloadOldModule(name, SIGKILL))
            all_unloaded = false;
    }
    if (!all_unloaded)
        InstallerLog::Warning(
            "Failed to remove the previous version of the BlkShot module from the kernel.");
}
