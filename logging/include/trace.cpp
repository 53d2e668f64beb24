#include "logging/include/trace.h"

#include <atomic>
#include <memory>
#include <string>

#include "core/common/safe_assert.h"
#include "enterprise/common/strings/ascii.h"

namespace Logging {

namespace {

std::atomic<int32_t> g_threshold{kDefaultTraceThreshold};

// Renders the error's text as a receiver would get it, then drops it: nothing is shown or kept.
void DefaultSink(const void*, int32_t, const Common::Error& error) {
    if (const Common::ErrorInfo* head = error.GetHead()) {
        std::u16string text;
        head->ops->GetText(head, text);
    }
}

// Assertion reports reach the dispatcher from the first static initialiser on.
struct AssertCallbackInstaller {
    AssertCallbackInstaller() { Common::SetAssertEventCallback(TraceTextAscii); }
} g_assert_callback_installer;

}  // namespace

void DispatchTraceText(const void*, int32_t, int32_t, int32_t, const char16_t*) {}

void TraceText(int32_t level, int32_t facility, int32_t code, const char16_t* text) {
    DispatchTraceText(nullptr, level, facility, code, text);
}

void TraceTextAscii(int32_t level, int32_t facility, int32_t code, const char* text) {
    const std::unique_ptr<char16_t[]> wide = Common::CopyAsciiToWide(text);
    DispatchTraceText(nullptr, level, facility, code, wide.get());
}

void DispatchTraceError(const void* module, int32_t level, const Common::Error& error) {
    if (level >= g_threshold.load(std::memory_order_relaxed)) DefaultSink(module, level, error);
}

void TraceError(int32_t level, const Common::Error& error) {
    DispatchTraceError(nullptr, level, error);
}

void SetTraceThreshold(int32_t level) { g_threshold.store(level, std::memory_order_relaxed); }

}  // namespace Logging
