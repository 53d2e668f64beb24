/*
 * Assertion events arrive in a static callback that has no context argument, so it finds the live
 * capture through a global pointer. Texts with the report prefix are stored under the capture's
 * mutex, and each event then goes on to the earlier callback, if there was one.
 */
#include "tests/support/assert_capture.h"

#include <atomic>
#include <cstring>

#include "core/common/safe_assert_detail.h"

namespace test_support {

namespace {

std::atomic<AssertCapture*> g_active{nullptr};
std::atomic<Common::AssertEventCallback> g_forward{nullptr};

}  // namespace

AssertCapture::AssertCapture() : previous_(Common::detail::GetAssertEventCallback()) {
    g_forward.store(previous_);
    g_active.store(this);
    // Installed last, so that the first event already finds both globals set.
    Common::SetAssertEventCallback(Receive);
}

AssertCapture::~AssertCapture() {
    Common::SetAssertEventCallback(previous_);
    g_active.store(nullptr);
}

std::vector<std::string> AssertCapture::Reports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
}

void AssertCapture::Receive(int32_t level, int32_t facility, int32_t code, const char* text) {
    AssertCapture* capture = g_active.load();
    static const char kPrefix[] = "Assertion failed: ";
    if (capture != nullptr && text != nullptr &&
        std::strncmp(text, kPrefix, sizeof kPrefix - 1) == 0) {
        std::lock_guard<std::mutex> lock(capture->mutex_);
        capture->reports_.push_back(text);
    }
    // Runs after the lock is released, so the earlier callback may itself call Reports without a
    // deadlock.
    if (Common::AssertEventCallback forward = g_forward.load())
        forward(level, facility, code, text);
}

std::string AssertReport(const std::string& expression, const std::string& file, int line) {
    return "Assertion failed: " + expression + ", file " + file + ", line " + std::to_string(line);
}

}  // namespace test_support
