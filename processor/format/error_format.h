// Processor::ErrorFormat: a Common::Error as the processor library shows it: the message, the
// code, the named parameters, the site line "function : file(line)", then each failed cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/common/error.h"
#include "processor/string.h"

namespace Processor {

class ErrorFormat {
public:
    // Replaces `out` with the full text of `error`; returns its length.
    virtual int32_t Format(String& out, const Common::Error& error) = 0;
    virtual ~ErrorFormat() = default;
};

std::unique_ptr<ErrorFormat> CreateErrorFormat();

// The pieces of the full text, also shown alone by the "error" subformat. They read the head
// record; an error without records has code 0 and empty texts.
// The head's message, or for a file-layer code without one the catalog's text for the code.
String ErrorMessageText(const Common::Error& error);
// Parameter `name` of the head: its text (between double quotes when `quoted`; nothing when it
// is empty), else its number as "12 (0xC)".
String ErrorFieldText(const Common::Error& error, const char* name, bool quoted);

// A new zero-terminated UTF-16 copy of `length` bytes of `text`, each byte widened (Latin-1);
// null for a null text.
std::unique_ptr<char16_t[]> CopyNarrowToWide(const char* text, size_t length);
// A zero-terminated narrow text widened the same way; null gives an empty string.
String WidenNarrowText(const char* text);

}  // namespace Processor
