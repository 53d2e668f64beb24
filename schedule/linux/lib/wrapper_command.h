// One line of the scheduler's crontab section: the wrapper program that cron starts, with its
// run mode ("-m"), task id ("-i") and, for some runs, a session ("-s").
#pragma once

#include <cstdint>
#include <string>

class SchedTime;
struct task_parameters;

// The wrapper program's path, and the same with a backslash before every blank (for a crontab
// command).
std::string GetSchedwrapperPath();
std::string GetEscapedSchedwrapperPath();

// Run modes 0 to 12: "cron", "run", "logon", "logout", "startup", "shutdown", "update", "delay",
// "retry", "unload_plists", "load_plists", "convert", "postpone".
constexpr uint32_t kModeCron = 0;
constexpr uint32_t kModeCount = 13;

// False (with a log line) for a mode above 12.
bool IntegerModeToString(uint32_t mode, std::string& word);
// False (with a log line) for a word outside the table; compared exactly.
bool StringModeToInteger(const std::string& word, uint32_t& mode);
// The word, or "" for a mode above 12.
std::string ModeToString(uint32_t mode);

class WrapperCommand {
public:
    // Valid when the mode is below 13.
    WrapperCommand(int32_t task_id, uint32_t mode, const std::string& session = "");
    // Parses a crontab line: valid when it holds the wrapper path, a mode word of the table after
    // "-m " and after "-i " a task id that is a decimal number from 1 to 4294967295.
    explicit WrapperCommand(const std::string& line);

    bool IsValid() const { return valid_; }
    int32_t GetTaskId() const { return task_id_; }
    uint32_t GetModeNumber() const { return mode_; }
    const std::string& GetSession() const { return session_; }
    // The mode word; "" for an invalid command.
    std::string GetMode() const;
    // The escaped wrapper path, " -m " and the mode word, " -i " and the task id ("%u"), then
    // " -s " and the session when there is one.
    std::string GetCommand() const;

    // The daily crontab line of a start time, "<minute> <hour> * * * <command>\n": 0, or 15014
    // for an invalid time.
    uint32_t CreateCronEntry(const SchedTime& start, std::string& line) const;
    // The crontab line of a task's trigger from a start time (in local time): time fields by
    // TimeInterval, date fields by Type; the wrapper decides at run time whether a start is due.
    // Answers 0.
    uint32_t CreateCronEntry(const SchedTime& start, const task_parameters& task,
                             std::string& line) const;

    // Runs the wrapper now through the shell, with "-w <delay>" when `delay` is not 0, and in
    // the background unless `wait`: 0, 127 when the shell answers another status, 15017 for an
    // invalid command.
    uint32_t RunInternal(bool wait, uint32_t delay) const;
    uint32_t RunNoWait(uint32_t delay) const;
    uint32_t RunWait(uint32_t delay) const;

    // The value of the last switch "-<letter> " in `text`: up to the next " -" or the end (so a
    // line's last value keeps its newline); "" when there is none.
    static std::string ObtainParameter(const std::string& text, char letter);

private:
    int32_t task_id_ = 0;
    uint32_t mode_ = 0;
    std::string session_;
    bool valid_ = false;
};
