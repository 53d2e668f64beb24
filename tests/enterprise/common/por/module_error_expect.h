// Checks an error of the object model library against its code, its own English text and its
// site.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/common/error.h"
#include "enterprise/common/strings/utf8.h"

namespace por_test {

// The file and function must not be null, since they are passed to strcmp and the file also gives
// the base of the site id.
struct ExpectedModuleError {
    uint32_t code;
    std::u16string text;
    const char* file;  // without extension
    const char* function;
    int32_t line;
};

inline ::testing::AssertionResult ModuleErrorIs(const Common::Error& error,
                                                const ExpectedModuleError& expected) {
    // An empty error has no record to read, so it fails before any field is touched.
    const Common::ErrorInfo* head = error.GetHead();
    if (head == nullptr) return ::testing::AssertionFailure() << "the error is empty";
    const bool same_site = head->file != nullptr && head->function != nullptr &&
                           std::strcmp(head->file, expected.file) == 0 &&
                           std::strcmp(head->function, expected.function) == 0 &&
                           head->line == expected.line &&
                           head->site_id == Common::ErrorSiteBase(expected.file) +
                                                static_cast<uint64_t>(expected.line);
    // Causes and named parameters take no part, so a test that cares about them must check them
    // itself.
    if (head->code == expected.code && error.GetText() == expected.text && same_site)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got code 0x" << std::hex << head->code << std::dec << " \""
           << Common::MakeUtf8String(error.GetText().c_str()) << "\" at "
           << (head->file ? head->file : "(null)") << ":"
           << (head->function ? head->function : "(null)") << ":" << head->line;
}

}  // namespace por_test
