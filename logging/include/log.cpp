/*
 * Discards log output and reports logging as disabled; only MakeLogLocation does work, storing the
 * given pointers without copying their texts.
 */
#include "logging/include/log.h"

namespace Logging {

LogLocation* MakeLogLocation(LogLocation* record, const char* file, const char* function,
                             int32_t line) {
    *record = LogLocation{file, function, line};
    return record;
}

void LogWriteFormatted(const char*, int32_t, const char*, va_list, const LogLocation*) {}

void LogWriteText(const char*, int32_t, const char*) {}

bool IsLogEnabled(const char*, int32_t) { return false; }

}  // namespace Logging
