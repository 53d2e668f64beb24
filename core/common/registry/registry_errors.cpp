#include "core/common/registry/registry_errors.h"

#include "core/common/messages.h"
#include "core/common/safe_assert.h"

namespace Common {

namespace {

struct CodeMessage {
    uint32_t code;
    uint32_t message;
};

constexpr CodeMessage kMessages[] = {
    {kRegistryErrorNotSupported, 3722},  // "This operation on Linux registry is not supported."
    {kRegistryErrorReadValue, 3723},     // "Failed to read the registry value."
    {kRegistryErrorInvalidType, 3724},   // "Invalid type of value."
    {kRegistryErrorDeletedItems, 3725},  // "Cannot get access to deleted registry items."
    {kRegistryErrorDeletedEntry, 3727},  // "There is an attempt to dereference an iterator ..."
    {kRegistryErrorRemoveTag, 3728},     // "Failed to remove the tag."
    {kRegistryErrorInvalidPath, 3721},   // "The specified registry subkey path is invalid."
};

}  // namespace

Error MakeRegistryError(uint32_t code, const ErrorSite& site) noexcept {
    for (const CodeMessage& entry : kMessages)
        if (entry.code == code) return Error(code, GetMessageText(entry.message), site);
    SafeAssert("!\"registry error code\"", "core/common/registry/registry_errors", 30);
    return Error(code, site);
}

}  // namespace Common
