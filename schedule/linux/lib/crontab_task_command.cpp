// The command line of a task's run: the application, in double quotes, and the command, each
// with its substitutions from the settings, run through the shell in the task's folder of work.
// The command is shell text by design; the application is only a path, so a character that the
// shell reads inside double quotes could make it more and is refused. The log shows the texts
// as the task holds them: a substituted value may be a secret.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/file/unix/file_name.h"
#include "enterprise/common/strings/utf8.h"
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/crontab_task_log.h"
#include "schedule/linux/lib/scheduler_results.h"
#include "schedule/linux/lib/scheduler_settings.h"
#include "schedule/linux/lib/scheduler_text.h"

namespace {

constexpr char16_t kRunModeMark[] = u"?RunMode?";
constexpr char kRetrySuffix[] = " /retry";
// What the shell still reads inside double quotes.
constexpr char16_t kUnquotable[] = u"\"$`\\";

template <size_t N>
std::string Utf8Field(const char16_t (&field)[N]) {
    return Common::MakeUtf8String(FieldText(field).c_str());
}

void ReplaceAll(std::u16string& text, const std::u16string& mark, const std::u16string& value) {
    for (size_t at = text.find(mark); at != std::u16string::npos;
         at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
}

}  // namespace

std::string crontab_task::LoggedCommandLine(bool retry) const {
    std::string line = "\"" + Utf8Field(task_->ExecApp) + "\" " + Utf8Field(task_->ExecCmd);
    if (retry) line += kRetrySuffix;
    return line;
}

uint32_t crontab_task::CheckSetExecDir(const std::u16string& dir) {
    if (dir.empty()) {
        TASK_LOG(kSchedulerTrace, "CheckSetExecDir", "Dir empty.");
        return kSchedulerOk;
    }
    const std::string path = Common::FileNameToSystem(dir.c_str());
    if (path.empty()) {
        TASK_LOG(kSchedulerChange, "CheckSetExecDir", "Dir name convert fail.");
        return kSchedulerInvalidParameter;
    }
    if (chdir(path.c_str()) != 0) {
        TASK_LOG(kSchedulerChange, "CheckSetExecDir", "chdir error. %s", std::strerror(errno));
        return kSchedulerNotFound;
    }
    return kSchedulerOk;
}

uint32_t crontab_task::CheckRunParameters(std::string& command, bool retry) {
    LoadSchedulerSettings();
    std::u16string dir;
    if (const uint32_t result = GetSubstitute(FieldText(task_->ExecDir).c_str(), dir);
        result != kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "CheckRunParameters", "GetSubstitute for ExecDir <<%s>> error.",
                 Utf8Field(task_->ExecDir).c_str());
        return result;
    }
    if (const uint32_t result = CheckSetExecDir(dir); result != kSchedulerOk) return result;
    std::u16string arguments;
    if (const uint32_t result = GetSubstitute(FieldText(task_->ExecCmd).c_str(), arguments);
        result != kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "CheckRunParameters", "GetSubstitute for ExecCmd <<%s>> error.",
                 Utf8Field(task_->ExecCmd).c_str());
        return result;
    }
    ReplaceAll(arguments, kRunModeMark,
               Common::U16StringFromUtf8(UnsignedText(task_->ReadOnly.LastTryType).c_str()));
    const std::u16string held_app = FieldText(task_->ExecApp);
    const std::string held_app_bytes = NarrowCopy(held_app.data(), held_app.size());
    std::u16string app;
    if (const uint32_t result = GetSubstitute(held_app.c_str(), app); result != kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "CheckRunParameters", "GetSubstitute \"%s\" error %ld.",
                 held_app_bytes.c_str(), static_cast<long>(result));
        return result;
    }
    if (app.find_first_of(kUnquotable) != std::u16string::npos) {
        TASK_LOG(kSchedulerChange, "CheckRunParameters", "Unsafe application \"%s\".",
                 held_app_bytes.c_str());
        return kSchedulerInvalidParameter;
    }
    struct stat st;
    if (stat(NarrowCopy(app.data(), app.size()).c_str(), &st) != 0) {
        TASK_LOG(kSchedulerChange, "CheckRunParameters", "stat \"%s\" errno %d.",
                 held_app_bytes.c_str(), errno);
        return kSchedulerNoApplication;
    }
    command = Common::FileNameToSystem((u"\"" + app + u"\" " + arguments).c_str());
    if (command.empty()) {
        TASK_LOG(kSchedulerChange, "CheckRunParameters", "Convert error.");
        return kSchedulerInvalidParameter;
    }
    if (retry) command += kRetrySuffix;
    TASK_LOG(kSchedulerTrace, "CheckRunParameters", "ret %s.", LoggedCommandLine(retry).c_str());
    return kSchedulerOk;
}
