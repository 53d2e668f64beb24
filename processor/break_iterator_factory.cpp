/*
 * Routes a kind to its maker: line and word iterators share one ICU maker that receives the kind,
 * paths have their own, and another value gives null.
 */
#include "processor/break_iterator.h"
#include "processor/break_iterator_kinds.h"

namespace Processor {

std::unique_ptr<BreakIterator> CreateBreakIterator(int32_t kind) {
    switch (kind) {
        case kLineBreakIterator:
        case kWordBreakIterator:
            return detail::CreateIcuBreakIterator(kind);
        case kPathBreakIterator:
            return detail::CreatePathBreakIterator();
        default:
            return nullptr;
    }
}

}  // namespace Processor
