// TextFormat::Subformat: renders one placeholder's value with the placeholder's segments.
#pragma once

#include <string>

#include "processor/format/placeholder_reader.h"
#include "text_format/value.h"

namespace TextFormat {

// The segments of a placeholder, numbered as the shared reader numbers them.
using Segments = Processor::PlaceholderSegments<std::u16string>;
using Processor::SEGMENT_ARGUMENT;
using Processor::SEGMENT_EXTRA;
using Processor::SEGMENT_FORMAT;
using Processor::SEGMENT_STYLE;
using Processor::SEGMENT_TEXT;

// Subformats are members of the formatter and never deleted through this interface.
class Subformat {
public:
    // Appends the rendering of `value` to `out`.
    virtual void Format(std::u16string& out, const Value& value, const Segments& segments) = 0;

protected:
    ~Subformat() = default;
};

}  // namespace TextFormat
