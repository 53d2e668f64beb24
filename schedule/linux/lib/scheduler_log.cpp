/*
 * Formats trace lines and appends them to a log file. SchedulerLog builds the text and hands it to
 * WriteSchedulerLog, which checks the settings, chooses the file at the first line they let
 * through, and adds the time, log name and ids. One mutex covers the path, the cached time text
 * and the write. The settings' mutex is taken while it is held, so code holding the settings'
 * mutex must not log.
 */
#include "schedule/linux/lib/scheduler_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "core/common/guid.h"
#include "core/common/static_mutex.h"
#include "core/common/unix/scoped_lock.h"
#include "core/file/unix/file_name.h"
#include "core/file/utils.h"
#include "schedule/linux/lib/scheduler_clock.h"
#include "schedule/linux/lib/scheduler_dirs.h"
#include "schedule/linux/lib/scheduler_interface.h"
#include "schedule/linux/lib/scheduler_reset.h"
#include "schedule/linux/lib/scheduler_settings.h"

namespace {

Common::StaticMutex g_log_mutex;

struct LogState {
    std::string path;  // empty until the first line is written
    // Differs from any ordinary clock value, so the first line formats time_text.
    time_t second = -1;
    char time_text[128] = {};
};

LogState& State() {
    static LogState state;
    return state;
}

// The log file of this process, in the logs folder, which is made when missing.
std::string BuildLogPath() {
    std::unique_ptr<rio_dir> logs = OpenSchedulerSubdir(SchedulerDir::kLogs);
    if (logs == nullptr) return "";
    // The result of the creation is ignored: if the folder is still missing, fopen fails later and
    // the line is dropped.
    if (std::unique_ptr<i_dir::iterator> self{logs->GetSelfIterator()}; self == nullptr)
        static_cast<void>(CreateDirTree(*logs));
    const char16_t* dir = logs->GetPath();
    if (dir == nullptr) return "";
    return Common::FileNameToSystem(dir) + "/" + MakeLogFileName("", nullptr);
}

}  // namespace

void ForgetSchedulerLogFile() {
    Common::ScopedLock<Common::StaticMutex> lock(g_log_mutex);
    State() = LogState();
}

void SchedulerLog(int32_t level, uint32_t flag_mask, uint32_t task_id, const char* format, ...) {
    std::vector<char> text;
    try {
        text.resize(100);
        for (;;) {
            va_list arguments;
            // vsnprintf uses up the argument list, so each pass must start it anew.
            va_start(arguments, format);
            const int length = std::vsnprintf(text.data(), text.size(), format, arguments);
            va_end(arguments);
            if (length >= 0 && static_cast<size_t>(length) < text.size()) break;
            // The length excludes the final zero: a text of 100 characters does not fit the first
            // 100 bytes and gets 101 on the next pass.
            text.resize(length >= 0 ? static_cast<size_t>(length) + 1 : text.size() * 2);
        }
    } catch (const std::bad_alloc&) {
        return;  // out of memory: the line is dropped
    }
    WriteSchedulerLog(level, flag_mask, task_id, text.data());
}

bool WriteSchedulerLog(int32_t level, uint32_t flag_mask, uint32_t task_id, const char* text) {
    Common::ScopedLock<Common::StaticMutex> lock(g_log_mutex);
    LoadSchedulerSettings();
    // With LogLevel 30 a line of level 30 passes and one of level 100 does not; the default 0
    // stops both.
    if ((flag_mask & static_cast<uint32_t>(GetLogFlags())) == 0 || GetLogLevel() < level)
        return true;
    LogState& state = State();
    // A failure leaves the path empty, so the next line tries again.
    if (state.path.empty()) state.path = BuildLogPath();
    if (state.path.empty()) return true;
    const time_t now = GetSchedulerTime();
    // Lines within the same second share one formatted text.
    if (now != state.second) {
        tm local{};
        localtime_r(&now, &local);
        std::strftime(state.time_text, sizeof state.time_text, "%FT%T%z", &local);
        state.second = now;
    }
    // Opening and closing around each line flushes it at once; "e" keeps the descriptor out of
    // programs started meanwhile.
    FILE* file = std::fopen(state.path.c_str(), "ae");
    if (file == nullptr) return true;
    std::fprintf(file, "%s %s(%d)(%d): %s\n", state.time_text, GetSchedulerLogName().c_str(),
                 GetSchedulerProcessId(), static_cast<int>(task_id), text);
    fclose(file);
    return false;
}

std::string MakeLogFileName(const char* name, const char* suffix) {
    const timeval now = GetSchedulerTimeOfDay();
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char stamp[64];
    // tm counts years from 1900 and months from 0; 123456 microseconds become "123".
    std::snprintf(stamp, sizeof stamp, "%04d.%02d.%02d-%02d.%02d.%02d.%03d-", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(now.tv_usec / 1000));
    std::string file_name = stamp;
    if (name != nullptr && *name != '\0') file_name += std::string(name) + "-";
    Common::Guid guid{};
    Common::GenerateGuid(guid);
    file_name += Common::GuidToString(guid);
    if (suffix != nullptr) file_name += suffix;
    return file_name + ".log";
}
