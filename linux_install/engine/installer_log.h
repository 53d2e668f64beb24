// The installer log: one plain-text log for the whole run, written by the engine, the
// registration and the driver. It is usable before main: until the driver hands it an open
// file every write is dropped.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "core/common/error.h"

class InstallerLog {
public:
    // Levels: a line is written when a file is set and the log's level is at least the line's.
    static constexpr int kError = 0;
    static constexpr int kWarning = 1;
    static constexpr int kInfo = 2;
    static constexpr int kDebug = 3;

    // Takes the stream (null: no file again) and makes it unbuffered. The log never closes it.
    static void SetFile(FILE* file) noexcept;
    static void SetLevel(int level) noexcept;
    static int GetLevel() noexcept;

    // One line: the local time ("%FT%T%z"), ':', the formatted text and a line feed, written
    // with one write, so that lines from two threads never interleave.
    static void Write(int level, const char* format, va_list args) noexcept;
    static void Error(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));
    static void Warning(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));
    static void Info(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));
    static void Debug(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

    // The bytes as given: no time stamp, no line end.
    static void WriteRaw(int level, const void* bytes, size_t length) noexcept;
    // Rewinds `stream` and copies all of it into the log, as WriteRaw does.
    static void AppendFile(int level, FILE* stream) noexcept;
    // "Error:\n<the whole text of the chain>\n" at error level.
    static void LogError(const Common::Error& error) noexcept;
};
