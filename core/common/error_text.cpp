/*
 * Renders an error chain as readable lines. GetErrorText formats the head, then each cause into a
 * reused block that it appends to the result, while FormatErrorInfo handles a single record.
 * Labels come from the message catalog, and parameter values are looked up by name through the
 * record's operations table.
 */
#include "core/common/error_text.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "core/common/messages.h"
#include "core/common/split_string.h"
#include "enterprise/common/strings/utf8.h"

namespace Common {

namespace {

constexpr uint32_t kFunctionLabel = 379;
constexpr uint32_t kErrorLabel = 381;
constexpr uint32_t kFileLabel = 382;
constexpr uint32_t kLineLabel = 383;
constexpr uint32_t kCauseLabel = 384;
constexpr uint32_t kSuccess = 385;

constexpr char16_t kLineBreak[] = u"\n| ";

// Each byte becomes one UTF-16 unit without UTF-8 decoding. The cast to unsigned char keeps byte
// 0xE9 as 0x00E9 instead of a sign-extended 0xFFE9.
void AppendWidened(std::u16string& text, const char* narrow) {
    for (; *narrow != 0; ++narrow) text.push_back(static_cast<unsigned char>(*narrow));
}

void AppendHex(std::u16string& text, uint64_t value) {
    // The longest result is "0x", 16 digits and the terminating zero, 19 characters in all.
    char digits[24];
    std::snprintf(digits, sizeof digits, "0x%" PRIx64, value);
    AppendWidened(text, digits);
}

// Continuation lines of a multi-line value stay inside the record's block.
void AppendIndented(std::u16string& text, const std::u16string& value) {
    // The value "a\nb" comes out as "a\n| b".
    for (const char16_t unit : value) {
        if (unit == u'\n') {
            text += kLineBreak;
        } else {
            text.push_back(unit);
        }
    }
}

void AppendParameter(std::u16string& text, const ErrorInfo* record, const std::string& name) {
    text += kLineBreak;
    AppendWidened(text, name.c_str());
    text += u": ";
    // Null from both text accessors makes the parameter a number, shown in hexadecimal. Narrow
    // values are decoded as UTF-8 here, unlike names and file paths, which are widened byte by
    // byte.
    if (const char16_t* wide = record->ops->GetWideParameter(record, name.c_str())) {
        AppendIndented(text, wide);
    } else if (const char* narrow = record->ops->GetNarrowParameter(record, name.c_str())) {
        AppendIndented(text, U16StringFromUtf8(narrow));
    } else {
        AppendHex(text, record->ops->GetIntParameter(record, name.c_str()));
    }
}

}  // namespace

void FormatErrorInfo(std::u16string& text, const Error& error, bool head) {
    // GetErrorText passes the same block for every cause, so text left from the previous one has
    // to go first.
    text.clear();
    const ErrorInfo* record = error.GetHead();
    if (record == nullptr) return;
    if (head) {
        text += GetMessageText(kErrorLabel);
    } else {
        text += kLineBreak;
        text += GetMessageText(kCauseLabel);
    }
    text += u' ';
    AppendHex(text, record->code);

    std::u16string message;
    record->ops->GetText(record, message);
    if (!message.empty()) {
        text += u": ";
        AppendIndented(text, message);
    }

    text += kLineBreak;
    text += GetMessageText(kLineLabel);
    text += u": ";
    AppendHex(text, record->site_id);

    if (record->file != nullptr) {
        // Ten digits of a 32-bit number and the zero fit easily. The line is shown only together
        // with a file, as in "a.cpp:12".
        char line[16];
        std::snprintf(line, sizeof line, "%" PRIu32, static_cast<uint32_t>(record->line));
        text += kLineBreak;
        text += GetMessageText(kFileLabel);
        text += u": ";
        AppendWidened(text, record->file);
        text += u':';
        AppendWidened(text, line);
    }
    if (record->function != nullptr) {
        text += kLineBreak;
        text += GetMessageText(kFunctionLabel);
        text += u": ";
        AppendWidened(text, record->function);
    }

    // Pieces of the name list; an empty piece names nothing.
    std::vector<std::string> names;
    SplitString(record->ops->GetParameterNames(record), ',', names);
    for (const std::string& name : names) {
        if (!name.empty()) AppendParameter(text, record, name);
    }
}

std::u16string GetErrorText(const Error& error) {
    if (!error.Failed()) return GetMessageText(kSuccess);
    std::u16string text;
    FormatErrorInfo(text, error, true);
    std::u16string block;
    // The head exists here, since the empty error has already returned the success text.
    for (ErrorInfo* cause = error.GetHead()->next; cause != nullptr && cause->code != 0;
         cause = cause->next) {
        FormatErrorInfo(block, Error(cause), false);
        // A cause's block starts with its own line break, so this bar stands alone on a line as a
        // separator between records.
        text += u"\n|";
        text += block;
    }
    return text;
}

}  // namespace Common
