/*
 * Formats printf-style text into strings of the needed size and finds where UTF-8 text can be cut
 * without splitting a character.
 */
#include "linux_install/engine/format_text.h"

#include <cstdio>

#include "enterprise/common/strings/code_point.h"

bool AppendFormatted(std::string& out, const char* format, va_list args) {
    va_list measure;
    // vsnprintf uses up its argument list, so measuring works on a copy and leaves `args` for the
    // real pass.
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) return false;
    const size_t start = out.size();
    // The extra byte takes the terminating NUL and is cut off again below.
    out.resize(start + static_cast<size_t>(length) + 1);
    vsnprintf(&out[start], static_cast<size_t>(length) + 1, format, args);
    out.resize(start + static_cast<size_t>(length));
    return true;
}

std::string FormatText(const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    static_cast<void>(AppendFormatted(text, format, args));
    va_end(args);
    return text;
}

size_t Utf8CutLength(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // Backs up at most 3 bytes, as a UTF-8 sequence has at most 4. For "a€" (4 bytes) and limit 3
    // it stops at 1, where a 3-byte sequence would end at 4, so the cut is at 1.
    size_t start = limit;
    while (start > 0 && limit - start < 3 &&
           Common::IsUtf8Continuation(static_cast<unsigned char>(text[start])))
        --start;
    if (start != limit &&
        start + Common::Utf8SequenceLength(static_cast<unsigned char>(text[start])) > limit)
        return start;
    return limit;
}
