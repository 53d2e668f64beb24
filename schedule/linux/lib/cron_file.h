// One user's crontab, opened for one edit of the scheduler's section: the constructor takes the
// crontab lock (waiting for other processes' edits) and reads the crontab; the edits change the
// section; the destructor writes the crontab back when the section changed, and releases the
// lock. A crontab that was not read is never written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "schedule/linux/lib/crontab_image.h"
#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/wrapper_command.h"

class CronFile {
public:
    explicit CronFile(const std::string& user);
    ~CronFile();
    CronFile(const CronFile&) = delete;
    CronFile& operator=(const CronFile&) = delete;

    // The result of the read in the constructor: 0; 2 when `crontab` could not be started; 5
    // when the lock was refused; 87 for a user name that is not a plain account name; 127 when
    // `crontab -l` failed otherwise.
    uint32_t GetReadResult() const { return read_result_; }
    // Whether the crontab held the section's start marker.
    bool HasSection() const { return image_.has_section; }

    // Writes the crontab, with the section or without it: 0 (also when the section is kept and
    // did not change, which writes nothing); the read's result for a crontab that was not read;
    // 2 when `crontab` could not be started; 127 when it failed, the changes then still
    // pending.
    uint32_t Flush(bool with_section);

    // Drops section lines that are not valid wrapper commands.
    void FilterSchedwrapperEntries();
    // Puts a complete crontab line (newline included) into the section, which stays ordered by
    // task id and mode with one line per pair; a line of a pair already there replaces it.
    void AddEntry(const std::string& line);
    // Removes the line of the command's task id and mode, or with `all_modes` every line of the
    // task id.
    void Remove(const WrapperCommand& command, bool all_modes);
    // Every line of the task id.
    void Remove(uint32_t task_id);
    void RemoveEntry(const WrapperCommand& record);

    const std::vector<std::string>& GetBeforeLines() const { return image_.before; }
    const std::vector<std::string>& GetSectionLines() const { return image_.section; }
    const std::vector<std::string>& GetAfterLines() const { return image_.after; }
    bool IsChanged() const { return changed_; }

private:
    uint32_t Read();

    CrontabImage image_;
    bool changed_ = false;
    flockhelper lock_;
    std::string user_;
    uint32_t read_result_;
};

// Rewrites the user's crontab without the scheduler's section, under the crontab lock. Writes
// nothing when the crontab holds no start marker or could not be read; answers the read's or
// the write's result.
uint32_t RemoveSchedulerCrontabSection(const std::string& user);
