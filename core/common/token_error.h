// The error kind with a narrow "token" parameter (a message record whose parameter names are
// "token,$module").
#pragma once

#include <cstdint>

#include "core/common/error.h"

namespace Common {

// Code 0 gives the empty error; memory exhaustion the out-of-memory record.
Error ConstructErrorWithToken(uint32_t code, const char16_t* message, const char* token,
                              const ErrorSite& site) noexcept;

}  // namespace Common
