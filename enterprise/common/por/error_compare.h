// The order of error values: codes, then causes to the ends of both chains, then the head
// records' named parameters. Texts, files, functions, lines and sites take no part.
#pragma once

#include "core/common/error.h"

namespace Por::Util {

// -1, 0 or 1. Codes as unsigned numbers (a missing record counts as code 0, and two codes 0 are
// equal whatever else); then the causes; then the parameters as CompareErrorParameters orders
// them.
int CompareErrors(const Common::Error& left, const Common::Error& right);

// -1, 0 or 1 over the two head records' parameter name lists, name by name up to the last
// comma (the closing "$module" is never compared): names in byte order, a shorter list first;
// for equal names the first kind of value that either record has decides: a UTF-16 value (the
// longer first, then the stored bytes), a narrow value (byte order), the integer (the greater
// first).
int CompareErrorParameters(const Common::Error& left, const Common::Error& right);

}  // namespace Por::Util
