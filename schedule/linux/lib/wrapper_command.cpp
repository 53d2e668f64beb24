/*
 * Translates between mode numbers, mode words and try types, and holds one wrapper command, made
 * either from its parts or from a command line. The line constructor looks for the wrapper's path,
 * then takes the values of -m, -i and -s through ObtainParameter; GetCommand writes the same three
 * options. Both constructors record in valid_ whether the mode is one of the table's, and GetMode
 * relies on that before it indexes the words.
 */
#include "schedule/linux/lib/wrapper_command.h"

#include <cctype>
#include <cstdint>

#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_text.h"

namespace {

constexpr char kPart[] = "PShed";
constexpr char kDefaultWrapperPath[] = "/usr/lib/Veltran/Schedule/schedwrapper";

constexpr const char* kModeWords[kModeCount] = {
    "cron",  "run",   "logon",         "logout",      "startup", "shutdown", "update",
    "delay", "retry", "unload_plists", "load_plists", "convert", "postpone"};

// LastTryType by mode.
constexpr uint8_t kTryTypes[kModeCount] = {10, 1, 6, 4, 7, 21, 0, 16, 14, 0, 0, 0, 22};

// An empty string means that no path has been set, and GetSchedwrapperPath then falls back to the
// default.
std::string& WrapperPath() {
    static std::string path;
    return path;
}

// The leading decimal number of `text` (after blanks, as atoi skips them) as an unsigned 32-bit
// task id; 0 when there is none or it does not fit.
uint32_t TaskIdText(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
        // Checked after each digit, so the 64-bit sum cannot overflow however long the text is.
        // 4294967295 is accepted and 4294967296 gives 0.
        if (value > UINT32_MAX) return 0;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

namespace SchedulerDetail {

void SetWrapperPathForTesting(const std::string& path) { WrapperPath() = path; }

}  // namespace SchedulerDetail

std::string GetSchedwrapperPath() {
    return WrapperPath().empty() ? kDefaultWrapperPath : WrapperPath();
}

std::string GetEscapedSchedwrapperPath() {
    std::string escaped;
    for (char c : GetSchedwrapperPath()) {
        if (c == ' ') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

uint8_t ModeToTryType(uint32_t mode) { return mode < kModeCount ? kTryTypes[mode] : 0; }

bool IntegerModeToString(uint32_t mode, std::string& word) {
    if (mode >= kModeCount) {
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Incorrect mode %d.", kPart,
                     "IntegerModeToString", static_cast<int>(mode));
        return false;
    }
    word = kModeWords[mode];
    return true;
}

// `mode` is written only when a word matches; after a failure it keeps what the caller had in it.
bool StringModeToInteger(const std::string& word, uint32_t& mode) {
    for (uint32_t i = 0; i < kModeCount; ++i) {
        if (word == kModeWords[i]) {
            mode = i;
            return true;
        }
    }
    SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Incorrect mode %s.", kPart,
                 "StringModeToInteger", word.c_str());
    return false;
}

std::string ModeToString(uint32_t mode) {
    std::string word;
    // The result can be ignored because an unknown mode leaves the word empty.
    IntegerModeToString(mode, word);
    return word;
}

// Validity depends on the mode alone here; the task id is taken as given, whereas the line
// constructor turns 0 away.
WrapperCommand::WrapperCommand(int32_t task_id, uint32_t mode, const std::string& session)
    : task_id_(task_id), mode_(mode), session_(session), valid_(mode < kModeCount) {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, static_cast<uint32_t>(task_id), "%s:%s:Start.",
                 kPart, "WrapperCommand");
}

WrapperCommand::WrapperCommand(const std::string& line) {
    if (line.find(GetSchedwrapperPath()) == std::string::npos) {
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0,
                     "%s:%s:Incorrect wrapper command.rec=%s", kPart, "WrapperCommand",
                     line.c_str());
        return;
    }
    const std::string word = ObtainParameter(line, 'm');
    const uint32_t task_id = TaskIdText(ObtainParameter(line, 'i'));
    // 0 covers a missing option, a value without leading digits and a number too large for 32
    // bits.
    if (task_id == 0) {
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0,
                     "%s:%s:Incorrect wrapper command.rec=%s", kPart, "WrapperCommand",
                     line.c_str());
        return;
    }
    // Ids above the signed range turn negative here, and GetCommand's cast restores them:
    // 3000000000 is held as -1294967296 and printed as 3000000000.
    task_id_ = static_cast<int32_t>(task_id);
    session_ = ObtainParameter(line, 's');
    // Comes last, so a line with an unknown mode word still keeps its task id and session but is
    // not valid.
    valid_ = StringModeToInteger(word, mode_);
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, task_id, "%s:%s:OK.", kPart, "WrapperCommand");
}

std::string WrapperCommand::GetMode() const {
    // A valid command's mode is always in the table.
    const std::string word = valid_ ? kModeWords[mode_] : "";
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:ret=%s", kPart, "GetMode",
                 word.c_str());
    return word;
}

std::string WrapperCommand::GetCommand() const {
    std::string command = GetEscapedSchedwrapperPath() + " -m " + GetMode() + " -i " +
                          UnsignedText(static_cast<uint32_t>(task_id_));
    if (!session_.empty()) command += " -s " + session_;
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:comm=%s", kPart, "GetCommand",
                 command.c_str());
    return command;
}

std::string WrapperCommand::ObtainParameter(const std::string& text, char letter) {
    const std::string key = std::string("-") + letter + " ";
    // The last occurrence counts, so the same characters earlier in the line are passed over.
    const size_t at = text.rfind(key);
    if (at == std::string::npos) {
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Unable to obtain %c parameter",
                     kPart, "ObtainParameter", letter);
        return "";
    }
    // A value runs to the next " -" or to the end of the line, so it may hold spaces but not that
    // pair. In "w -m run -i 12 -s a" the key "-i " is at 9 and the next " -" at 14, which leaves
    // the two characters "12".
    const size_t end = text.find(" -", at);
    if (end != std::string::npos && end < at + 3) return "";  // "-<letter> -..." holds no value
    return text.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
}
