// Numbers written in placeholder segments (argument indexes, widths), read as C's atoi reads
// them.
#pragma once

#include <cstdint>

#include "processor/string.h"

namespace Processor {

// Blanks, an optional sign, then decimal digits up to the first other unit (a unit outside
// ASCII included); no digits give 0. The magnitude saturates at 2^32, so every value that does
// not fit 32 bits stays out of range for the callers.
int64_t ReadDecimalPrefix(const String& text);

}  // namespace Processor
