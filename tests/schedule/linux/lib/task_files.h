// Records of the task files for the serializer's tests: the known records that the hand-written
// files of data/ hold, and the bytes a field table covers.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "schedule/linux/lib/record_tables.h"
#include "schedule/linux/lib/task_record.h"
#include "tests/schedule/linux/lib/task_fixtures.h"

namespace scheduler_test {

inline std::string DataFile(const std::string& name) {
    return std::string(VELTRAN_TEST_SOURCE_DIR) + "/schedule/linux/lib/data/" + name;
}

// A text field of 256 units: the text, then zeros.
inline void CopyText(char16_t* field, const std::u16string& text) {
    // Clearing the whole field first removes fill bytes or older text behind the new text. The
    // text must have at most 255 units to leave a closing zero.
    std::memset(field, 0, 256 * sizeof(char16_t));
    std::memcpy(field, text.data(), text.size() * sizeof(char16_t));
}

// The record of data/known.tsk; the bytes that no row covers hold 0x5A.
inline task_file_record KnownTaskFile() {
    task_file_record file;
    // The fill goes in before the fields are set. A row added to the field tables needs its field
    // set below as well, or the record carries 0x5A bytes there.
    std::memset(&file, 0x5A, sizeof file);
    file.Version = 1;
    file.Status = 7;
    file.Misc = 3;
    file.Id = 12;
    task_parameters& t = file.Task;
    t.Flags = 17;
    t.FlagsEx = 64;
    t.Type = 1;
    t.Time = TimeOfDay(7, 5);
    t.Begin = Date(2024, 3, 1);
    t.End = Date(2025, 12, 31);
    // The nine initializers left out become zero, so the copy gives Extra the bytes 1, 0, 65 and
    // then zeros.
    const uint8_t extra[12] = {1, 0, 65};
    std::memcpy(t.Extra, extra, sizeof extra);
    CopyText(t.ExecCmd, u"/bin/echo hi");
    t.ExecFlags = 2;
    CopyText(t.ExecDir, u"/tmp");
    t.Product = 5;
    task_run_state& s = t.ReadOnly;
    s.Last = {Stamp(2024, 3, 4, 6, 0), 33, 34, Stamp(2024, 3, 4, 6, 1), 35, 36, 0, 31, 32};
    // Stamp leaves the seconds at 0, so these two are set after Last is assigned as a whole; the
    // other order would lose them.
    s.Last.Run.Time.Second = 8;
    s.Last.Exit.Time.Second = 9;
    s.LastChanged = Stamp(2024, 3, 1, 12, 30);
    s.LastTried = Stamp(2024, 3, 4, 6, 0);
    s.LastError = 0;
    s.PreviousSuccessful = {Stamp(2024, 3, 3, 6, 0), 0, 0, Stamp(2024, 3, 3, 6, 2), 0, 0, 0, 0, 0};
    s.Flags = 4;
    s.State = 0;
    s.LastTryType = 10;
    s.Pad[0] = s.Pad[1] = 0;
    s.Next = Stamp(2024, 3, 5, 7, 5);
    std::memset(&s.NextRetry, 0, sizeof s.NextRetry);
    s.LastTryFailFlags = 0;
    s.RunCounter = 42;
    s.ProcessId = 4242;
    s.TaskFailedRetriesLeft = 1;
    t.Mutexes = 1;
    t.Clients = 0;
    t.Servers = 2;
    t.FlagsLater = 0;
    CopyText(t.Guid, u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    CopyText(t.ExecApp, u"");
    t.ProductSpecificFlags = 0;
    t.ShowWindow = 1;
    t.Delay = 300;
    t.InternalUser = 1000;
    t.AutoDeleteDelay = 60;
    t.RunSkipCount = 0;
    t.TimeInterval = 1800;
    t.EndTime = TimeOfDay(10, 0);
    t.ManagerApiFlags = 0;
    t.RecurringTimeIntervalStart = TimeOfDay(8, 30);
    t.RecurringTimeIntervalDuration = 3600;
    t.SkipCount = 2;
    t.FlagsEx2 = 0;
    t.DayMaskForTimeIntervalCondition = 62;
    t.SleepIntervalMask = 0;
    t.SleepIntervalStart = TimeOfDay(23, 0);
    t.SleepIntervalDuration = 28800;
    t.BatteryLevel = 20;
    t.ExecDelay = 5;
    return file;
}

// Which bytes of a record the rows of `table` carry.
inline void MarkCovered(const FieldDescriptor* table, size_t base, std::vector<bool>& covered) {
    // A row with a null name ends the table, and nested tables need that row too.
    for (const FieldDescriptor* row = table; row->name != nullptr; ++row) {
        if (row->child != nullptr) {
            // Offsets in a nested table count from its own record, so the parent's offset is added
            // to base: a child at offset 8 with a row at offset 4 of size 2 marks bytes 12 and 13.
            // Padding inside the child stays unmarked.
            MarkCovered(row->child, base + row->offset, covered);
            continue;
        }
        // at() throws when a row reaches past the record, so a wrong offset or size fails the test
        // instead of writing outside the vector.
        for (uint64_t i = 0; i < row->size; ++i) covered.at(base + row->offset + i) = true;
    }
}

// The size is that of the whole record in bytes; what stays false in the result is carried by no
// row.
inline std::vector<bool> CoveredBytes(const FieldDescriptor* table, size_t size) {
    std::vector<bool> covered(size, false);
    MarkCovered(table, 0, covered);
    return covered;
}

}  // namespace scheduler_test
