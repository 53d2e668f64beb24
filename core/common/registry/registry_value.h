// RegistryValue: the typed content of a registry value, and its text form in registry files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/common/error.h"

namespace Common {

// The alternative's index is the value's type; a new value holds an empty string. A valueless
// variant (left by a throwing assignment) is no type and is reported as a programming error.
using RegistryValue = std::variant<std::u16string,               // "TString"
                                   std::vector<std::u16string>,  // "TMultiString"
                                   uint32_t,                     // "Tdword"
                                   uint64_t,                     // "Tqword"
                                   std::vector<uint8_t>>;        // "TBinaryValue"

constexpr size_t kRegistryString = 0;
constexpr size_t kRegistryMultiString = 1;
constexpr size_t kRegistryDword = 2;
constexpr size_t kRegistryQword = 3;
constexpr size_t kRegistryBinary = 4;

// The value's type name and its data text: the data wrapped in double quotes (multi-strings
// joined by line feeds, numbers in decimal, bytes in padded base64).
std::pair<std::u16string, std::u16string> Serialize(const RegistryValue& value);

// Reads a data text of the named type (matched exactly). The data is what stands between the
// first and the last double quote, or the whole text when it holds fewer than two. Fails with
// 0xBE0063 for an unknown type and 0xBE0062 for a number or base64 text that does not read;
// `value` is unchanged then.
Error Deserialize(const std::u16string& type, const std::u16string& text, RegistryValue& value);

}  // namespace Common
