// Processor::BreakIterator: walks the break positions of a text (indexes in UTF-16 units):
// line-break opportunities and word boundaries of the default locale, or the "/" separators of
// a path. Each iterator works on its own copy of the text given to SetText, so the caller's
// text may change or go after that call.
#pragma once

#include <cstdint>
#include <memory>

#include "processor/string.h"

namespace Processor {

class BreakIterator {
public:
    virtual ~BreakIterator() = default;
    virtual void Previous() = 0;
    virtual void Next() = 0;
    // True while the current position is a real position.
    virtual bool IsValid() const = 0;
    // Starts over at position 0 of a copy of `text`.
    virtual void SetText(const String& text) = 0;
    virtual int32_t Current() const = 0;
};

// Kinds of CreateBreakIterator.
enum BreakIteratorKind : int32_t {
    kLineBreakIterator = 0,
    kWordBreakIterator = 1,
    kPathBreakIterator = 2,
};

// A new iterator of `kind`; null for another kind or when ICU offers none.
std::unique_ptr<BreakIterator> CreateBreakIterator(int32_t kind);

}  // namespace Processor
