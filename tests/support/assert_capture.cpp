#include "tests/support/assert_capture.h"

#include <cstring>

#include "core/common/safe_assert.h"

namespace test_support {

namespace {

std::vector<std::string> g_reports;

void Collect(int32_t, int32_t, int32_t, const char* text) {
    // The event reaction also delivers the stack dump; only the reports are kept.
    if (std::strncmp(text, "Assertion failed: ", 18) == 0) g_reports.emplace_back(text);
}

}  // namespace

AssertCapture::AssertCapture() {
    g_reports.clear();
    Common::SetAssertEventCallback(Collect);
}

AssertCapture::~AssertCapture() { Common::SetAssertEventCallback(nullptr); }

const std::vector<std::string>& AssertCapture::reports() const { return g_reports; }

}  // namespace test_support
