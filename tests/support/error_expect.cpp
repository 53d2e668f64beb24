/*
 * Compares the head record of an error with the expected values and describes the actual record
 * when they differ. A separate search walks the whole chain for a code, for tests that care about
 * a cause below the head.
 */
#include "tests/support/error_expect.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/common/messages.h"

namespace test_support {

namespace {

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Two null pointers do not count as equal, so a record without a file or function name never
// matches.
bool SameText(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

}  // namespace

::testing::AssertionResult ErrorIs(const Common::Error& error, const ExpectedError& expected) {
    const Common::ErrorInfo* head = error.GetHead();
    if (head == nullptr) return ::testing::AssertionFailure() << "the error is empty";
    // Message 0 skips the catalog and requires the error's text to be empty.
    const std::u16string want =
        expected.message == 0 ? std::u16string() : Common::GetMessageText(expected.message);
    const std::u16string text = error.GetText();
    if (head->code == expected.code && text == want && SameText(head->file, expected.file) &&
        SameText(head->function, expected.function) && head->line == expected.line &&
        head->site_id ==
            Common::ErrorSiteBase(expected.file) + static_cast<uint64_t>(expected.line))
        return ::testing::AssertionSuccess();
    // Sixteen bytes are enough: "0x", at most eight hex digits and the terminator take 11.
    char code[16];
    std::snprintf(code, sizeof code, "0x%X", head->code);
    return ::testing::AssertionFailure()
           << "got code " << code << " \"" << Narrow(text) << "\" at "
           << (head->file ? head->file : "(null)") << ":"
           << (head->function ? head->function : "(null)") << ":" << head->line;
}

bool ChainHasCode(const Common::Error& error, uint32_t code) {
    for (const Common::ErrorInfo* r = error.GetHead(); r != nullptr; r = r->next)
        if (r->code == code) return true;
    return false;
}

}  // namespace test_support
