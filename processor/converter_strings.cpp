/*
 * Lends the converter a string's own buffer, so units are decoded in place behind the existing
 * text and encoded straight from it, with no copy between.
 */
#include "processor/converter_strings.h"

#include <cstring>

namespace Processor {

int32_t AppendDecodedBytes(Converter& converter, String& out, const char* src, int32_t srcLen,
                           size_t (*maxUnits)(size_t length)) {
    const size_t length = srcLen >= 0 ? static_cast<size_t>(srcLen) : src ? std::strlen(src) : 0;
    const int32_t before = out.length();
    const size_t room = maxUnits(length);
    // The sum is taken in 64 bits because string lengths are int32_t; too long a result leaves the
    // string as it was.
    if (room == 0 || static_cast<int64_t>(before) + static_cast<int64_t>(room) > INT32_MAX)
        return before;
    UChar* buffer = out.getBuffer(before + static_cast<int32_t>(room));
    if (buffer == nullptr) return before;
    const uint32_t written = converter.BytesToUnicode(buffer + before, room, src, length);
    // Closes the buffer opened above, which the string needs before further use; zero units
    // written restore the old length.
    out.releaseBuffer(before + static_cast<int32_t>(written));
    return out.length();
}

int32_t EncodeStringBuffer(Converter& converter, char* dst, int32_t dstLen, const String& text) {
    const UChar* buffer = text.getBuffer();
    if (buffer == nullptr || dstLen < 0) return 0;
    return static_cast<int32_t>(converter.UnicodeToBytes(dst, static_cast<size_t>(dstLen), buffer,
                                                         static_cast<size_t>(text.length())));
}

}  // namespace Processor
