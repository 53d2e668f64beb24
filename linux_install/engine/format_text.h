// printf formatting into a string, for the log and the error texts.
#pragma once

#include <cstdarg>
#include <string>

// Appends the text of `format` and `args` to `out`; false (nothing appended) when the format
// cannot be applied.
bool AppendFormatted(std::string& out, const char* format, va_list args);
