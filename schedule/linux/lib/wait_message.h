// Wait messages: a process that waits for task events listens on a FIFO of its own in the
// "waitcmn" folder (events of all tasks) or the "waittask" folder (one task) of "waitdata", and
// each event reaches it as one block of 1,024 bytes: six numbers as text, "%u %u %u %u %u %u\n",
// then zero bytes.
//
// FIFO names: "<a>_<product>_<pid>.wait" in waitcmn, "<a>_<product>_<task id>_<pid>.wait" in
// waittask. Senders write one FIFO one at a time, under an exclusive flock of the file of the
// FIFO's path with ".lock" appended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr char kWaitSuffix[] = ".wait";
constexpr size_t kWaitMessageSize = 1024;

struct WaitMessage {
    uint32_t values[6];
};

// "wait.lock" in the waitdata folder: held while a sender collects the names of the waiters.
std::string GetWaitLockPath();

// Whether `name` ends with the suffix, is longer than it and reads as three numbers (the common
// form; the numbers of a per-task name) or four (the per-task form) before it.
bool ParseCommonWaitName(const std::string& name, uint32_t numbers[3]);
bool ParseTaskWaitName(const std::string& name, uint32_t numbers[4]);

// The block of a message: the text, then zeros up to 1,024 bytes.
void FormatWaitMessage(const WaitMessage& message, char (&block)[kWaitMessageSize]);

// Writes the message into the FIFO at `path` in one write: true when the whole block went in.
// A FIFO that nobody reads, or a full one, refuses it at once; when its name says that its
// waiter has ended, it is removed. Whatever is not a FIFO receives nothing.
bool SendWaitMessage(const std::string& path, const WaitMessage& message);
