// Conversions that the users of XmlTag apply to attribute values: byte-wise narrowing and
// widening, and decimal parsing and formatting with the C library's rules.
#pragma once

#include <cstdint>
#include <string>

namespace Common {

// Each code unit cut to its low 8 bits; no charset conversion.
std::string NarrowString(const std::u16string& text);
// Each byte zero-extended to one code unit.
void WidenString(const std::string& text, std::u16string& result);

// strtol, strtoul, strtoll and strtoull with base 10 of NarrowString(text), overflow included.
int64_t ParseLong(const std::u16string& text);
uint64_t ParseULong(const std::u16string& text);
int64_t ParseLongLong(const std::u16string& text);
uint64_t ParseULongLong(const std::u16string& text);

void IntToText(int32_t value, std::u16string& text);
void UIntToText(uint32_t value, std::u16string& text);
void Int64ToText(int64_t value, std::u16string& text);
void UInt64ToText(uint64_t value, std::u16string& text);

}  // namespace Common
