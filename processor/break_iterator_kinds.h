// The implementations behind CreateBreakIterator.
#pragma once

#include <memory>

#include "processor/break_iterator.h"

namespace Processor {
namespace detail {

// Over ICU's line (kLineBreakIterator) or word iterator of the default locale; null when ICU
// gives none.
std::unique_ptr<BreakIterator> CreateIcuBreakIterator(int32_t kind);
// "/" separators only; Previous is not supported.
std::unique_ptr<BreakIterator> CreatePathBreakIterator();

}  // namespace detail
}  // namespace Processor
