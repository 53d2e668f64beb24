/*
 * Flattens an error chain into bytes by walking it from the head along `next`. Each helper appends
 * to the same buffer, so the order of calls is the byte order of the format. Parameter values are
 * fetched by name through the record's operations table, which lets one writer serve every kind of
 * record.
 */
#include <cstring>
#include <string>
#include <vector>

#include "core/common/byte_order.h"
#include "core/common/error_serialization.h"
#include "core/common/split_string.h"
#include "enterprise/common/strings/utf8.h"

namespace Common {

namespace {

constexpr unsigned char kVersion = 0x01;

void AppendLe32(Buffer& buffer, uint32_t value) {
    unsigned char bytes[4];
    StoreLe32(bytes, value);
    buffer.Append(bytes, sizeof bytes);
}

void AppendLe64(Buffer& buffer, uint64_t value) {
    unsigned char bytes[8];
    StoreLe64(bytes, value);
    buffer.Append(bytes, sizeof bytes);
}

// The extra byte is the terminating zero, which marks where the text ends: "ab" takes three bytes.
void AppendText(Buffer& buffer, const char* text) { buffer.Append(text, std::strlen(text) + 1); }

void AppendUtf8(Buffer& buffer, const char16_t* text) {
    std::string utf8;
    Utf16ToUtf8(utf8, text);
    buffer.Append(utf8.c_str(), utf8.size() + 1);
}

void AppendEntryHeader(Buffer& buffer, const char* name, char type) {
    AppendText(buffer, name);
    buffer.Append(&type, 1);
}

void WriteParameter(Buffer& buffer, const ErrorInfo* record, const std::string& name) {
    AppendText(buffer, name.c_str());
    // The accessors are probed in turn, and null means the parameter is not of that type. The
    // number comes last as the default, so a name for which both text accessors return null is
    // written as 'N'.
    if (const char* narrow = record->ops->GetNarrowParameter(record, name.c_str())) {
        buffer.Append("A", 1);
        AppendText(buffer, narrow);
    } else if (const char16_t* wide = record->ops->GetWideParameter(record, name.c_str())) {
        buffer.Append("W", 1);
        AppendUtf8(buffer, wide);
    } else {
        buffer.Append("N", 1);
        AppendLe64(buffer, record->ops->GetIntParameter(record, name.c_str()));
    }
}

void WriteRecord(Buffer& buffer, const ErrorInfo* record) {
    AppendLe32(buffer, record->code);
    AppendLe64(buffer, record->site_id);
    std::u16string text;
    record->ops->GetText(record, text);
    AppendUtf8(buffer, text.c_str());

    std::vector<std::string> names;
    SplitString(record->ops->GetParameterNames(record), ',', names);
    for (const std::string& name : names) {
        // An empty name would write a lone zero byte, the same as the end mark of the record.
        if (!name.empty()) WriteParameter(buffer, record, name);
    }

    if (record->file != nullptr) {
        AppendEntryHeader(buffer, "$file", 'A');
        AppendText(buffer, record->file);
    }
    if (record->function != nullptr) {
        AppendEntryHeader(buffer, "$func", 'A');
        AppendText(buffer, record->function);
    }
    if (record->line != 0) {
        AppendEntryHeader(buffer, "$line", 'N');
        // Going through uint32_t leaves the upper four bytes zero, whatever the sign of the line.
        AppendLe64(buffer, static_cast<uint32_t>(record->line));
    }
    // Stands where the next entry's name would begin, so an empty name ends the record.
    buffer.Append("", 1);
}

}  // namespace

void WriteErrorInfo(Buffer& buffer, const ErrorInfo* record) {
    buffer.Append(&kVersion, 1);
    for (; record != nullptr; record = record->next) WriteRecord(buffer, record);
}

std::unique_ptr<unsigned char[]> SerializeError(const Error& error, uint32_t& length) {
    DynamicBuffer buffer;
    WriteErrorInfo(buffer, error.GetHead());
    // The size has to be read before Release gives the array away.
    length = static_cast<uint32_t>(buffer.Size());
    return buffer.Release();
}

}  // namespace Common
