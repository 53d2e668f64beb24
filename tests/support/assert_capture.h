// Collects the assertion reports raised while an object of this class lives (one at a time).
// The reports still go to standard error under the default policy.
#pragma once

#include <string>
#include <vector>

namespace test_support {

class AssertCapture {
public:
    AssertCapture();
    ~AssertCapture();
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    // "Assertion failed: <expression>, file <file>, line <line>", oldest first.
    const std::vector<std::string>& reports() const;
};

}  // namespace test_support
