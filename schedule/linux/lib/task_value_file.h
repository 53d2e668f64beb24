// Small named values of a task (retry counters, intervals, conditions), one file per value in
// the task's folder ("tasks/user<uid>/<task id>" of the data folder), named by the value's name
// and holding its text alone: "%u" and "%llu" for numbers, without terminator or newline.
//
// A value is replaced whole: the new text is written to a file of its own in the task's folder,
// which is then renamed over the value, so a reader gets the old or the new value, never a gap.
// Two writers at once leave the later one's value. Readers take a shared whole-file fcntl lock
// without waiting, so a value that a writer of the older kind holds locked reads as missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Answers 0, or 2 when the task's folder cannot be made or the value cannot be written whole (a
// full file system, for example); the old value then stays.
uint32_t WriteTaskValueFile(const char* name, uint32_t uid, uint32_t task_id, const void* bytes,
                            size_t length);
uint32_t WriteTaskValueUInt32(const char* name, uint32_t uid, uint32_t task_id, uint32_t value);
uint32_t WriteTaskValueUInt64(const char* name, uint32_t uid, uint32_t task_id, uint64_t value);

// Answer 0. The bytes of the value, empty when it is missing, is no regular file or is locked.
uint32_t ReadTaskValueFile(const char* name, uint32_t uid, uint32_t task_id,
                           std::vector<uint8_t>& bytes);
uint32_t ReadTaskValueText(const char* name, uint32_t uid, uint32_t task_id, std::string& text);
// The number, `default_value` when the value is missing or empty; a text that does not start
// with a number reads as 0.
uint32_t ReadTaskValueUInt32(const char* name, uint32_t uid, uint32_t task_id, uint32_t& value,
                             uint32_t default_value);
uint32_t ReadTaskValueUInt64(const char* name, uint32_t uid, uint32_t task_id, uint64_t& value,
                             uint64_t default_value);

// How the numeric readers read a value's bytes (strtoul and strtoull, base 10).
uint32_t TaskValueToUInt32(const std::vector<uint8_t>& bytes, uint32_t default_value);
uint64_t TaskValueToUInt64(const std::vector<uint8_t>& bytes, uint64_t default_value);

// Answers 0: the value is gone (the task's folder is made when missing).
uint32_t DeleteTaskValueFile(const char* name, uint32_t uid, uint32_t task_id);
// Removes the task's folder with everything in it.
void DeleteTaskDirectory(uint32_t uid, uint32_t task_id);
