/*
 * Parses the entry texts of an enumeration table into names and numbers and looks names up by
 * value. The constructor does all the parsing, carrying a counter from one entry to the next;
 * ToString then scans the stored entries in order and, when none matches, throws an error that
 * names the value and the table.
 */
#include "processor/string_enum.h"

#include <cstdio>
#include <cstring>

#include "core/common/error_parameters.h"
#include "core/common/messages.h"
#include "enterprise/common/strings/ascii.h"
#include "enterprise/common/strings/placeholders.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/string_enum";
constexpr uint32_t kValueMessage = 1973;

// ToString passes its narrow parameters in this order, the value first and then the type name.
const Common::ErrorParameter kValueParameters[] = {{"ErrorValue", false}, {"EnumTypeName", false}};
const Common::ErrorParameterKind kValueErrorKind = {kValueParameters, 2,
                                                    "ErrorValue,EnumTypeName,$module"};

bool EndsName(char c) { return c == 0 || c == '\t' || c == ' ' || c == '='; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::u16string Widen(const std::string& text) {
    return std::u16string(Common::CopyAsciiToWide(text.c_str()).get());
}

}  // namespace

StringEnum::StringEnum(const char* type_name, std::initializer_list<const char*> entries)
    : type_name_(type_name) {
    int32_t counter = 0;
    entries_.reserve(entries.size());
    for (const char* text : entries) {
        size_t end = 0;
        while (!EndsName(text[end])) ++end;
        // The search starts behind the name, so the digits of "TLong64" belong to the name and set
        // no value.
        const char* rest = text + end;
        while (*rest != 0 && !IsDigit(*rest)) ++rest;
        int32_t value = counter;
        if (*rest != 0) {
            uint32_t number = 0;
            // Unsigned arithmetic wraps where signed would overflow: "X=4294967295" is stored as
            // -1.
            for (; IsDigit(*rest); ++rest)
                number = number * 10 + static_cast<uint32_t>(*rest - '0');
            value = static_cast<int32_t>(number);
        }
        entries_.push_back({std::string(text, end), value});
        // After "A=5" the next plain entry gets 6. The sum is unsigned because adding one to
        // 2147483647 as a signed number is undefined.
        counter = static_cast<int32_t>(static_cast<uint32_t>(value) + 1);
    }
}

std::string ToString(const StringEnum& table, int32_t value) {
    for (const auto& entry : table.GetEntries())
        if (entry.value == value) return entry.name;
    // Holds the longest value, "-2147483648", with its NUL: 12 characters.
    char decimal[16];
    std::snprintf(decimal, sizeof decimal, "%d", value);
    const std::u16string message = Common::FormatPlaceholdersW(
        Common::GetMessageText(kValueMessage), {Widen(decimal), Widen(table.GetTypeName())});
    throw Common::MakeParameterError<kValueErrorKind>(
        kStringEnumValueError, message.c_str(), {decimal, table.GetTypeName().c_str()},
        COMMON_ERROR_SITE(kSourceFile, "ToString", 58));
}

}  // namespace Processor
