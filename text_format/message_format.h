// TextFormat::MessageFormat: formats a pattern of literal text and "{index[,name[,style[,
// extra]]]}" placeholders with TextFormat::Value arguments. Bad placeholders are reported
// through the safe assertion; nothing is thrown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "text_format/value.h"

namespace TextFormat {

class MessageFormat {
public:
    virtual ~MessageFormat() = default;
    // `values` points to `count` arguments.
    virtual std::u16string Format(const std::u16string& pattern, const Value* values,
                                  uint32_t count) = 0;
};

// A formatter is used by one thread at a time: its subformats keep what they make.
std::unique_ptr<MessageFormat> CreateMessageFormat();

}  // namespace TextFormat
