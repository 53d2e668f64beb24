// The process-wide converter cache: the handles that converters of kinds 2 and 3 share. It is
// made on first use and closes its handles at exit. Not locked: converters serve one thread.
#pragma once

#include <unicode/ucnv.h>

namespace Processor {

// The converter of the code page that catalog message 479 names, or null when ICU cannot
// open it (tried again on the next call).
UConverter* AcquireNamedConverter();
// ICU's default converter, opened once.
UConverter* AcquireDefaultConverter();

}  // namespace Processor
