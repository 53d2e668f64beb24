// Names of registry entries match without regard to case: both names are upper-cased with ICU's
// root locale and compared unit by unit. ASCII names, the usual case, need no ICU.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Common::Registry {

// Whether the two names stand for one entry.
bool NamesEqual(std::u16string_view a, std::u16string_view b);

// The order of the upper-cased names by code units: below, equal (exactly when NamesEqual) or
// above zero.
int CompareNames(std::u16string_view a, std::u16string_view b);

// The upper-cased name: the same text for exactly the names that NamesEqual matches.
std::u16string ComparedName(std::u16string_view name);

// A quick key of the compared form of an ASCII name: its first nine units upper-cased, packed so
// that two keys that differ order their names as CompareNames does. Other names have
// kNoNamePrefix.
constexpr uint64_t kNoNamePrefix = ~uint64_t{0};
uint64_t ComparedPrefix(std::u16string_view name);

}  // namespace Common::Registry
