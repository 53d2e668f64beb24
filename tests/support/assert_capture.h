// Collects the assertion reports of the test process while it lives (through the assertion
// event callback), and restores the previous callback afterwards. One at a time.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/common/safe_assert.h"

namespace test_support {

class AssertCapture {
public:
    AssertCapture();
    ~AssertCapture();
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    // The report lines ("Assertion failed: ..."), in order; the stack texts are left out.
    std::vector<std::string> Reports() const;

private:
    static void Receive(int32_t level, int32_t facility, int32_t code, const char* text);

    Common::AssertEventCallback previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> reports_;
};

// The report text SafeAssert formats for a failed check.
std::string AssertReport(const std::string& expression, const std::string& file, int line);

}  // namespace test_support
