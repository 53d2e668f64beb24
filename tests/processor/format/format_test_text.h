// Shared by the tests of the processor message format: formatting a pattern to a standard
// string, and the expressions of the assertion reports a call made.
#pragma once

#include <string>
#include <vector>

#include "enterprise/common/strings/utf8.h"
#include "processor/format/message_format.h"
#include "processor/string.h"
#include "processor/variant.h"
#include "tests/support/assert_capture.h"

namespace textfmt_tests {

inline std::u16string Text(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

// For failure messages.
inline std::string Utf8(const std::u16string& text) {
    std::string narrow;
    Common::Utf16ToUtf8(narrow, text.data(), text.size());
    return narrow;
}

inline std::u16string FormatMessage(Processor::MessageFormat& format, const std::u16string& pattern,
                                    const std::vector<Processor::Variant>& args) {
    Processor::String out;
    format.Format(out, Processor::String(pattern.data(), static_cast<int32_t>(pattern.size())),
                  args.data(), static_cast<int32_t>(args.size()));
    return Text(out);
}

// "expression @ file" of each report, without the line.
inline std::vector<std::string> ReportedChecks(const test_support::AssertCapture& capture) {
    std::vector<std::string> checks;
    for (const std::string& report : capture.Reports()) {
        const std::string prefix = "Assertion failed: ";
        const size_t file = report.rfind(", file ");
        const size_t line = report.rfind(", line ");
        if (report.compare(0, prefix.size(), prefix) != 0 || file == std::string::npos ||
            line == std::string::npos || line < file) {
            checks.push_back(report);
            continue;
        }
        checks.push_back(report.substr(prefix.size(), file - prefix.size()) + " @ " +
                         report.substr(file + 7, line - file - 7));
    }
    return checks;
}

}  // namespace textfmt_tests
