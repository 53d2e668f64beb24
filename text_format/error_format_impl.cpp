/*
 * Builds the text of an error by walking its linked records from the head, one block of lines for
 * each. A block holds the message, the code in hexadecimal, the parameters and then the place the
 * error came from. Message and parameter values come through the record's own `ops` table, so this
 * code only lays them out. No state is kept between calls.
 */
#include <cstring>
#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/common/messages.h"
#include "text_format/error_format.h"
#include "text_format/number_writers.h"

namespace TextFormat {

namespace {

constexpr uint32_t kErrorWordMessage = 372;  // "Error"
constexpr char16_t kItemBreak[] = u"\n    ";

// Each byte one code unit: 0xE9 is U+00E9, never a sign-extended 0xFFE9.
std::u16string Widened(const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    return std::u16string(bytes, bytes + std::strlen(text));
}

void AppendQuoted(std::u16string& out, const std::u16string& text) {
    out += u'"';
    out += text;
    out += u'"';
}

// The wide text is asked for first, then the narrow one; null from both means the parameter is
// read as an integer. An empty text adds nothing after the equals sign. The number 255 is written
// as 255 (0xFF).
void AppendParameter(std::u16string& out, const Common::ErrorInfo& record, const char* name) {
    const Common::ErrorInfoOps& ops = *record.ops;
    if (const char16_t* wide = ops.GetWideParameter(&record, name)) {
        if (*wide != 0) AppendQuoted(out, wide);
    } else if (const char* narrow = ops.GetNarrowParameter(&record, name)) {
        if (*narrow != 0) AppendQuoted(out, Widened(narrow));
    } else {
        const uint64_t number = ops.GetIntParameter(&record, name);
        out += UnsignedDecimalText(number);
        out += u" (0x";
        out += HexText(number);
        out += u')';
    }
}

void AppendParameters(std::u16string& out, const Common::ErrorInfo& record) {
    // Names come as one comma-separated list. Null means no parameters, while an empty list still
    // gives one item with an empty name.
    const char* names = record.ops->GetParameterNames(&record);
    if (names == nullptr) return;
    const std::string list = names;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        // At the last name `comma` is npos, and npos - start is still at least the length left, so
        // substr takes the rest.
        const std::string name = list.substr(start, comma - start);
        out += kItemBreak;
        out += Widened(name.c_str());
        out += u" = ";
        AppendParameter(out, record, name.c_str());
        if (comma == std::string::npos) break;
        out += u',';
        start = comma + 1;
    }
}

// The lines of one record (null: an error without records).
void AppendRecord(std::u16string& out, const Common::ErrorInfo* record) {
    if (record != nullptr) {
        std::u16string message;
        record->ops->GetText(record, message);
        out += message;
    }
    out += kItemBreak;
    out += Common::GetMessageText(kErrorWordMessage);
    out += u": 0x";
    out += Hex32Text(record != nullptr ? record->code : 0);
    if (record != nullptr) AppendParameters(out, *record);
    // Function and file must both be present; otherwise the site id stands for the place. Without
    // a record, both code and tag are 0.
    if (record != nullptr && record->function != nullptr && record->file != nullptr) {
        out += kItemBreak;
        out += Widened(record->function);
        out += u" : ";
        out += Widened(record->file);
        out += u'(';
        out += UnsignedDecimalText(static_cast<uint32_t>(record->line));
        out += u')';
    } else {
        out += u"\n    Tag: 0x";
        out += HexText(record != nullptr ? record->site_id : 0);
    }
}

class ErrorFormatImpl : public ErrorFormat {
public:
    std::u16string Format(const Common::Error& error) const override {
        std::u16string text;
        const Common::ErrorInfo* record = error.GetHead();
        AppendRecord(text, record);
        // Causes in a loop: a chain may be longer than the stack would allow recursion for.
        while (record != nullptr && record->next != nullptr && record->next->code != 0) {
            // A next record with code 0 ends the chain unwritten, but the head is written whatever
            // its code.
            record = record->next;
            text += u'\n';
            AppendRecord(text, record);
        }
        return text;
    }
};

}  // namespace

std::unique_ptr<ErrorFormat> CreateErrorFormat() { return std::make_unique<ErrorFormatImpl>(); }

}  // namespace TextFormat
