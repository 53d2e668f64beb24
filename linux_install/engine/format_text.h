// printf formatting into a string, for the log and the error texts.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// Appends the text of `format` and `args` to `out`; false (nothing appended) when the format
// cannot be applied.
bool AppendFormatted(std::string& out, const char* format, va_list args);

// The text of `format` and the arguments that follow it; empty when the format cannot be applied.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The largest length not above `limit` that does not end inside a UTF-8 sequence, so that a
// text cut to it stays valid UTF-8.
size_t Utf8CutLength(const std::string& text, size_t limit);
