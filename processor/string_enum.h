// Enumeration name tables: a table is written as a list of entry texts, "Name" or
// "Name=value", and turns a value back into its name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace Processor {

struct StringEnumEntry {
    std::string name;
    int32_t value;
};

class StringEnum {
public:
    // The name of an entry ends at the first NUL, tab, blank or "="; its value is the first
    // decimal number after the name, else the previous entry's value plus one (0 for the
    // first). A minus sign is skipped like any other character.
    StringEnum(const char* type_name, std::initializer_list<const char*> entries);

    const std::string& GetTypeName() const noexcept { return type_name_; }
    const std::vector<StringEnumEntry>& GetEntries() const noexcept { return entries_; }

private:
    std::vector<StringEnumEntry> entries_;
    std::string type_name_;
};

// Code of the error for a value without a name.
constexpr uint32_t kStringEnumValueError = 0x10073;

// The name of the first entry of `value`; throws Common::Error kStringEnumValueError, with the
// narrow parameters "ErrorValue" and "EnumTypeName", when no entry has it.
std::string ToString(const StringEnum& table, int32_t value);

}  // namespace Processor
