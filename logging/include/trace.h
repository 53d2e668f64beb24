// The trace dispatcher. No receiver is ever registered in this program, so trace texts go
// nowhere; a traced error at or above the threshold is rendered by the default sink and dropped.
#pragma once

#include <cstdint>

#include "core/common/error.h"

namespace Logging {

constexpr int32_t kDefaultTraceThreshold = 2;

// `module` is the caller's opaque module pointer, or null.
void DispatchTraceText(const void* module, int32_t level, int32_t facility, int32_t code,
                       const char16_t* text);
void TraceText(int32_t level, int32_t facility, int32_t code, const char16_t* text);
// Also the assertion event callback, set before main: reports arrive as (5, 0, 27, report).
void TraceTextAscii(int32_t level, int32_t facility, int32_t code, const char* text);

void DispatchTraceError(const void* module, int32_t level, const Common::Error& error);
void TraceError(int32_t level, const Common::Error& error);

// Errors traced below the threshold are not rendered.
void SetTraceThreshold(int32_t level);

}  // namespace Logging
