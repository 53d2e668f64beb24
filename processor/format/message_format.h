// Processor::MessageFormat: formats catalog patterns such as "Remaining: {0, choice, 1#1 second|
// 1<{0} seconds}" over Processor::Variant arguments (placeholder syntax: placeholder_reader.h).
// Bad patterns and values never throw: a refusal is an assertion report and the placeholder
// gives no text; only the variant conversions (Variant::Error) pass through to the caller.
// One formatter serves one thread at a time.
#pragma once

#include <unicode/umachine.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "processor/string.h"
#include "processor/variant.h"

namespace Processor {

class MessageFormat {
public:
    // Appends the formatted pattern to `out` (nothing is cleared); returns the length of `out`.
    virtual int32_t Format(String& out, const String& pattern, const Variant* args,
                           int32_t count) = 0;
    virtual ~MessageFormat() = default;
    // Formats `patternLength` units of `pattern` and copies at most `capacity` units of the text
    // into `dst`, with a terminating zero when there is room. Returns the whole text's length.
    virtual int32_t FormatToBuffer(UChar* dst, size_t capacity, const UChar* pattern,
                                   int32_t patternLength, const Variant* args, int32_t count) = 0;
};

std::unique_ptr<MessageFormat> CreateMessageFormat();

}  // namespace Processor
