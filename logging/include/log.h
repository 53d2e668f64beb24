// The logging entry points of the libraries. In this program they are stubs: nothing is
// written, and no module logs at any level.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace Logging {

struct LogLocation {
    const char* file;
    const char* function;
    int32_t line;
};

// Fills the record and returns it.
LogLocation* MakeLogLocation(LogLocation* record, const char* file, const char* function,
                             int32_t line);

// `module` names the caller's module or channel ("settings").
void LogWriteFormatted(const char* module, int32_t level, const char* format, va_list arguments,
                       const LogLocation* location);
void LogWriteText(const char* module, int32_t level, const char* utf8_text);
// Always false.
bool IsLogEnabled(const char* module, int32_t level);

}  // namespace Logging
