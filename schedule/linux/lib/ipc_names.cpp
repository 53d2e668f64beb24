/*
 * Builds the paths of mutexes, servers and client pipes from a number, and takes a pipe's name
 * apart again. The lock file and the pipes of a server both start from GetServerDir, and one
 * prefix serves the building and the parsing of pipe names.
 */
#include "schedule/linux/lib/ipc_names.h"

#include <cstdio>

#include "schedule/linux/lib/scheduler_dirs.h"
#include "schedule/linux/lib/scheduler_interface.h"
#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_text.h"

namespace {

constexpr char kClientPrefix[] = "client.fifo.";

}  // namespace

void GetMutexName(int32_t number, std::string& path) {
    path = SchedulerFixedDirPath(SchedulerDir::kMutexes) + "/" + SignedText(number);
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:ret=%s", "Mutex", "GetMutexName",
                 path.c_str());
}

void GetServerDir(int32_t number, std::string& path) {
    path = SchedulerFixedDirPath(SchedulerDir::kServers) + "/" + SignedText(number);
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:ret=%s", "Server", "GetServerDir",
                 path.c_str());
}

std::string GetServerFileName(int32_t number) {
    std::string dir;
    GetServerDir(number, dir);
    return dir + "/server";
}

void GetFifoName(int32_t number, std::string& path) {
    GetServerDir(number, path);
    path += std::string("/") + kClientPrefix + SignedText(GetSchedulerProcessId());
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Name %s.", "Client", "GetFifoName",
                 path.c_str());
}

bool ParseClientPipeName(const std::string& name, int32_t& pid) {
    constexpr size_t kPrefixLength = sizeof kClientPrefix - 1;
    // A name shorter than the prefix compares unequal too; on false, pid keeps its old value.
    if (name.compare(0, kPrefixLength, kClientPrefix) != 0) return false;
    int number = 0;
    // Without digits sscanf leaves number at 0 and the answer stays true: "client.fifo.123" gives
    // 123, "client.fifo.x" gives 0.
    static_cast<void>(std::sscanf(name.c_str() + kPrefixLength, "%d", &number));
    pid = number;
    return true;
}
