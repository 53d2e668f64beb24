// Error codes of the registry (facility 0xBE) and the errors that carry their catalog texts.
#pragma once

#include <cstdint>

#include "core/common/error.h"

namespace Common {

constexpr uint32_t kRegistryErrorNotSupported = 0xBE0060;
constexpr uint32_t kRegistryErrorReadValue = 0xBE0062;
constexpr uint32_t kRegistryErrorInvalidType = 0xBE0063;
constexpr uint32_t kRegistryErrorDeletedItems = 0xBE0064;
constexpr uint32_t kRegistryErrorDeletedEntry = 0xBE0065;
constexpr uint32_t kRegistryErrorRemoveTag = 0xBE0068;
constexpr uint32_t kRegistryErrorInvalidPath = 0xBE0080;

// An error of one of the codes above with its catalog message.
Error MakeRegistryError(uint32_t code, const ErrorSite& site) noexcept;

}  // namespace Common
