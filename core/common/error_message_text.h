// The display text of a file-layer error for the message formats.
#pragma once

#include "core/common/error.h"
#include "processor/string.h"

namespace Common {

// The head's own text; when it has none, the catalog text of a file-layer code (facility 4);
// otherwise, and for the empty error, an empty string.
Processor::String ErrorToMessageText(const Error& error);

}  // namespace Common
