// The scheduler's wrapper program for the tests, built from the library: started through a link
// "<dir>/schedwrapper" with the arguments of a wrapper command line ("-m <mode> -i <task id>",
// then "-s <session>" and "-w <seconds>" when given), it waits the seconds and enters the
// user object of the user it runs as, as cron would start it.
//
// What the test sets for its own process it sets for this one from "<dir>/schedwrapper.conf",
// lines "data-root <path>", "registry <path>" and "crontab <path>"; the wrapper path is the
// link itself. Its waits are kept in "<dir>/schedwrapper.sleeps" (one line of seconds each) and
// take a hundredth of their time; "<dir>/schedwrapper.runs" gets "start <pid>" and, unless the
// process is killed first, "end <pid> <answer>".
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/common/registry/registry_root_detail.h"
#include "enterprise/common/strings/utf8.h"
#include "schedule/linux/lib/crontab_user.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/scheduler_sleep.h"
#include "schedule/linux/lib/wrapper_command.h"

namespace {

void Append(const std::string& path, const std::string& line) {
    std::ofstream(path, std::ios::app) << line << '\n';
}

void SetSeams(const std::string& self, const std::string& dir) {
    std::ifstream conf(dir + "/schedwrapper.conf");
    for (std::string key, value; conf >> key >> value;) {
        if (key == "data-root") SchedulerDetail::SetDataRootForTesting(value);
        if (key == "registry")
            Common::Registry::detail::SetSystemDirectoryForTest(
                Common::U16StringFromUtf8(value.c_str()));
        if (key == "crontab") SchedulerDetail::SetCrontabProgramForTesting(value);
    }
    SchedulerDetail::SetWrapperPathForTesting(self);
    const std::string sleeps = dir + "/schedwrapper.sleeps";
    SchedulerDetail::SetSleepForTesting([sleeps](uint32_t seconds) {
        Append(sleeps, std::to_string(seconds));
        usleep(seconds * 10000);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = argv[0];
    const std::string dir = self.substr(0, self.rfind('/'));
    SetSeams(self, dir);
    uint32_t mode = kModeCount, task_id = 0, delay = 0;
    std::string session;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "-m" && !StringModeToInteger(value, mode)) return 2;
        if (option == "-i")
            task_id = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        if (option == "-s") session = value;
        if (option == "-w") delay = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    }
    if (mode == kModeCount || argc % 2 != 1) return 2;
    const std::string runs = dir + "/schedwrapper.runs";
    Append(runs, "start " + std::to_string(getpid()));
    const passwd* account = getpwuid(getuid());
    crontab_user user(static_cast<int32_t>(getuid()), account == nullptr ? "" : account->pw_name);
    if (delay != 0) SchedulerSleep(delay);
    const uint32_t answer = user.ExecuteFromWrapper(task_id, mode, session.c_str());
    Append(runs, "end " + std::to_string(getpid()) + " " + std::to_string(answer));
    return answer == 0 ? 0 : 1;
}
