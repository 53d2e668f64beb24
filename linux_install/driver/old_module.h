// Unloading an earlier snapshot module from the kernel before dkms installs the new one.
#pragma once

#include <sys/types.h>

// Whether "/proc/modules" lists a module named exactly `name`; `use_count` receives its use
// count. False when the file cannot be read or lists no such module.
bool GetModuleRefCount(const char* name, unsigned& use_count);

// The process id of an lsof line "p<pid>", or 0 for any other line. Only an id from 1 to
// INT_MAX is taken: 0 or a negative one would make kill() signal whole process groups.
pid_t ParseLsofProcessId(const char* line);

// Up to 5 tries, each: done when the module is not loaded; while it is in use, `signal` goes to
// every process that lsof reports on "/dev/shotctl"; then "/sbin/rmmod <name>". True when the
// module is not loaded any more; false when lsof cannot run or a signal cannot be sent.
bool UnloadOldModule(const char* name, int signal);

// Unloads each of "blkshot" and "blkshot26" that is loaded, its users receiving SIGTERM first
// and SIGKILL when that was not enough; logs a warning when one stays loaded.
void UnloadOldModules();
