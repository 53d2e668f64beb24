// Error codes of the registry (facility 0xBE) and the errors that carry their catalog texts.
#pragma once

#include <cstdint>
#include <string>

#include "core/common/error.h"

namespace Common {

constexpr uint32_t kRegistryErrorCreateSubkey = 0xBE0010;
constexpr uint32_t kRegistryErrorNotSupported = 0xBE0060;
constexpr uint32_t kRegistryErrorInvalidRoot = 0xBE0061;
constexpr uint32_t kRegistryErrorReadValue = 0xBE0062;
constexpr uint32_t kRegistryErrorInvalidType = 0xBE0063;
constexpr uint32_t kRegistryErrorDeletedItems = 0xBE0064;
constexpr uint32_t kRegistryErrorDeletedEntry = 0xBE0065;
constexpr uint32_t kRegistryErrorCreateDirectory = 0xBE0066;
constexpr uint32_t kRegistryErrorRemoveTag = 0xBE0068;
constexpr uint32_t kRegistryErrorInvalidPath = 0xBE0080;
// The two codes of an absent entry, which callers tell apart from every other failure.
constexpr uint32_t kRegistryErrorSubkeyNotFound = 0xBE0081;
constexpr uint32_t kRegistryErrorValueNotFound = 0xBE0082;
constexpr uint32_t kRegistryErrorTypeMismatch = 0xBE0083;

// An error of one of the codes above with its catalog message.
Error MakeRegistryError(uint32_t code, const ErrorSite& site) noexcept;

// The named UTF-16 parameter that some registry errors carry: the name the caller passed.
enum class RegistryErrorName { Key, Value, Path };

// The same with the parameter "Key", "Value" or "path" holding `name`.
Error MakeRegistryError(uint32_t code, RegistryErrorName parameter, const std::u16string& name,
                        const ErrorSite& site) noexcept;

}  // namespace Common
