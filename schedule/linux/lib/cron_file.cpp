/*
 * Edits the scheduler's section of one user's crontab as a single locked transaction. The
 * constructor takes the lock and reads the text into `image_`; the edits work on the lines in
 * memory and set `changed_`; `Flush` or the destructor turns the image back into text and hands it
 * to `crontab`. The edits first drop unreadable section lines, because the ordered search by task
 * id and mode relies on every line parsing. `read_result_` guards the way back: after a failed
 * read the image is empty, and writing it would wipe the user's crontab.
 */
#include "schedule/linux/lib/cron_file.h"

#include <memory>

#include "core/common/safe_assert.h"
#include "core/file/utils.h"
#include "schedule/linux/lib/crontab_program.h"
#include "schedule/linux/lib/scheduler_dirs.h"
#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_results.h"

namespace {

constexpr char kPart[] = "PShed";
constexpr char kSourceFile[] = "schedule/linux/lib/cron_file";

// "crontab.lock" in the lockdata folder, which is made with its parents when missing.
std::string LockPath() {
    std::unique_ptr<rio_dir> lockdata = OpenSchedulerSubdir(SchedulerDir::kLockData);
    // Without a folder there is no lock path, and the caller gets an empty one.
    if (lockdata == nullptr) return "";
    if (std::unique_ptr<i_dir::iterator> self{lockdata->GetSelfIterator()}; self == nullptr)
        static_cast<void>(CreateDirTree(*lockdata));
    return SchedulerDirPath(*lockdata) + "/crontab.lock";
}

void Log(int32_t level, const char* operation, const char* text) {
    SchedulerLog(level, kSchedulerLogMask, 0, "%s:%s:%s", kPart, operation, text);
}

// Task id first, then mode, both unsigned.
int Compare(const WrapperCommand& a, const WrapperCommand& b) {
    // The ids are compared as unsigned, as in `Remove`, whose early exit depends on the same
    // order. An id of -1 counts as 4294967295 and sorts last, not first.
    const auto a_id = static_cast<uint32_t>(a.GetTaskId());
    const auto b_id = static_cast<uint32_t>(b.GetTaskId());
    if (a_id != b_id) return a_id < b_id ? -1 : 1;
    if (a.GetModeNumber() != b.GetModeNumber())
        return a.GetModeNumber() < b.GetModeNumber() ? -1 : 1;
    return 0;
}

}  // namespace

// The lock is a member, so it is held from the read until after the destructor's body has written
// the changes.
CronFile::CronFile(const std::string& user) : lock_(LockPath()), user_(user) {
    Log(kSchedulerTrace, "CronFile", "Start.");
    read_result_ = Read();
    if (read_result_ != kSchedulerOk) Log(kSchedulerChange, "CronFile", "Can't read crontab file.");
}

CronFile::~CronFile() {
    // `changed_` may also be set by edits made after a failed read; `Flush` then returns the
    // read's result and writes nothing. A write that failed earlier is tried once more here, and
    // its result is dropped.
    if (changed_) {
        Log(kSchedulerChange, "~CronFile", "Cron is changed. Flushing changes to disk.");
        static_cast<void>(Flush(true));
    }
}

uint32_t CronFile::Read() {
    // The name is checked before it reaches the `crontab` call, and before the lock is waited for.
    if (!IsPlainUserName(user_)) {
        Log(kSchedulerChange, "Read", "INVALID_PARAMETER");
        return kSchedulerInvalidParameter;
    }
    // The lock comes before the read: an edit by another process between the two would be
    // overwritten by this object's later write.
    if (lock_.LockExclusive(true) != 0) {
        Log(kSchedulerChange, "Read", "Access denied.");
        return kSchedulerAccessDenied;
    }
    std::string text, command;
    if (const uint32_t result = ReadCrontab(user_, text, command); result != kSchedulerOk) {
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Error in %s", kPart, "Read",
                     command.c_str());
        return result;
    }
    image_ = ReadCrontabImage(text);
    Log(kSchedulerTrace, "Read", "OK.");
    return kSchedulerOk;
}

uint32_t CronFile::Flush(bool with_section) {
    if (read_result_ != kSchedulerOk) return read_result_;
    // The shortcut holds only when the section is kept. Leaving the section out is a change of the
    // text that `changed_` does not record, so that case goes on to write.
    if (with_section && !changed_) {
        Log(kSchedulerTrace, "Flush", "OK.");
        return kSchedulerOk;
    }
    std::string command;
    const uint32_t result = WriteCrontab(user_, WriteCrontabImage(image_, with_section), command);
    if (result != kSchedulerOk) {
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Error in %s", kPart, "Flush",
                     command.c_str());
        return result;
    }
    // Cleared only after a successful write, so that a failed one stays pending. Once the section
    // has been left out, a clear flag also keeps the destructor from writing it back.
    changed_ = false;
    Log(kSchedulerTrace, "Flush", "OK.");
    return kSchedulerOk;
}

// Empty lines, comments and lines that do not parse as a wrapper command go. Each removal sets
// `changed_`, so an edit that finds nothing to do itself can still cause a write.
void CronFile::FilterSchedwrapperEntries() {
    for (auto line = image_.section.begin(); line != image_.section.end();) {
        if (!line->empty() && (*line)[0] != '#' && WrapperCommand(*line).IsValid()) {
            ++line;
            continue;
        }
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Removing unused cron entry %s",
                     kPart, "FilterSchedwrapperEntries", line->c_str());
        line = image_.section.erase(line);
        changed_ = true;
    }
}

// Walks the ordered section up to the first entry that is not smaller than the new one. With task
// ids 5 and 9 present, a line for 7 passes 5, stops at 9 and goes in before it. An equal id and
// mode means replacement, which keeps one line per pair.
void CronFile::AddEntry(const std::string& line) {
    Log(kSchedulerTrace, "AddEntry", "Start.");
    FilterSchedwrapperEntries();
    const WrapperCommand newEntry(line);
    // An invalid line would be put into the crontab as it is.
    if (!COMMON_SAFE_ASSERT(newEntry.IsValid(), kSourceFile, 214)) return;
    auto at = image_.section.begin();
    for (; at != image_.section.end(); ++at) {
        const WrapperCommand entry(*at);
        COMMON_SAFE_ASSERT(entry.IsValid(), kSourceFile, 219);
        const int order = Compare(newEntry, entry);
        if (order == 0) {
            // An identical line leaves `changed_` alone, which spares a rewrite of the crontab
            // when a task is scheduled again unchanged.
            if (*at != line) {
                Log(kSchedulerChange, "AddEntry", "Update existing crontab entry.");
                *at = line;
                changed_ = true;
            } else {
                Log(kSchedulerChange, "AddEntry", "Same crontab record - no update.");
            }
            return;
        }
        if (order < 0) break;
    }
    // When no entry is greater, or the section is empty, `at` is the end and the line is appended.
    image_.section.insert(at, line);
    Log(kSchedulerChange, "AddEntry", "Create new crontab entry.");
    changed_ = true;
}

void CronFile::Remove(const WrapperCommand& command, bool all_modes) {
    FilterSchedwrapperEntries();
    const auto task_id = static_cast<uint32_t>(command.GetTaskId());
    for (auto line = image_.section.begin(); line != image_.section.end();) {
        const WrapperCommand entry(*line);
        const auto entry_id = static_cast<uint32_t>(entry.GetTaskId());
        if (entry_id == task_id &&
            (all_modes || entry.GetModeNumber() == command.GetModeNumber())) {
            SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Removing entry %s", kPart,
                         "Remove", line->c_str());
            // `erase` answers the following line, so the loop must not advance again after a
            // removal.
            line = image_.section.erase(line);
            changed_ = true;
            // A pair has one line, so the first match ends a removal by mode. With `all_modes` the
            // search goes on through the neighbouring lines of the same id.
            if (!all_modes) return;
            continue;
        }
        if (entry_id > task_id) return;  // the section is ordered
        ++line;
    }
}

void CronFile::Remove(uint32_t task_id) {
    SchedulerLog(kSchedulerChange, kSchedulerLogMask, task_id, "%s:%s:Start.", kPart, "Remove");
    // The mode only completes the command here; `all_modes` makes the comparison ignore it.
    Remove(WrapperCommand(static_cast<int32_t>(task_id), kModeCron), true);
}

void CronFile::RemoveEntry(const WrapperCommand& record) {
    Log(kSchedulerChange, "RemoveEntry", "Start.");
    COMMON_SAFE_ASSERT(record.IsValid(), kSourceFile, 268);
    Remove(record, false);
}

uint32_t RemoveSchedulerCrontabSection(const std::string& user) {
    CronFile file(user);
    if (file.GetReadResult() != kSchedulerOk) return file.GetReadResult();
    // Without a section the crontab stays exactly as it is.
    if (!file.HasSection()) return kSchedulerOk;
    return file.Flush(false);
}
