#include "core/common/registry/registry_errors.h"

#include "core/common/error_parameters.h"
#include "core/common/messages.h"
#include "core/common/safe_assert.h"

namespace Common {

namespace {

constexpr char kSource[] = "core/common/registry/registry_errors";

struct CodeMessage {
    uint32_t code;
    uint32_t message;
};

constexpr CodeMessage kMessages[] = {
    {kRegistryErrorCreateSubkey, 3769},  // "An error has occurred while creating the registry ..."
    {kRegistryErrorNotSupported, 3722},  // "This operation on Linux registry is not supported."
    {kRegistryErrorInvalidRoot, 3733},   // "The registry directory initializer is invalid."
    {kRegistryErrorReadValue, 3723},     // "Failed to read the registry value."
    {kRegistryErrorInvalidType, 3724},   // "Invalid type of value."
    {kRegistryErrorDeletedItems, 3725},  // "Cannot get access to deleted registry items."
    {kRegistryErrorDeletedEntry, 3727},  // "There is an attempt to dereference an iterator ..."
    {kRegistryErrorCreateDirectory, 3726},  // "Failed to create the directory."
    {kRegistryErrorRemoveTag, 3728},        // "Failed to remove the tag."
    {kRegistryErrorInvalidPath, 3721},      // "The specified registry subkey path is invalid."
    {kRegistryErrorSubkeyNotFound, 3765},   // "The subkey cannot be found."
    {kRegistryErrorValueNotFound, 3766},    // "The value cannot be found."
    {kRegistryErrorTypeMismatch, 3767},     // "The specified registry value type is mismatched."
};

const char16_t* MessageOf(uint32_t code) noexcept {
    for (const CodeMessage& entry : kMessages)
        if (entry.code == code) return GetMessageText(entry.message);
    SafeAssert("!\"registry error code\"", kSource, 30);
    return nullptr;
}

constexpr ErrorParameter kKeyParameters[] = {{"Key", true}};
constexpr ErrorParameterKind kKeyKind = {kKeyParameters, 1, "Key,$module"};
constexpr ErrorParameter kValueParameters[] = {{"Value", true}};
constexpr ErrorParameterKind kValueKind = {kValueParameters, 1, "Value,$module"};
constexpr ErrorParameter kPathParameters[] = {{"path", true}};
constexpr ErrorParameterKind kPathKind = {kPathParameters, 1, "path,$module"};

}  // namespace

Error MakeRegistryError(uint32_t code, const ErrorSite& site) noexcept {
    const char16_t* message = MessageOf(code);
    return message != nullptr ? Error(code, message, site) : Error(code, site);
}

Error MakeRegistryError(uint32_t code, RegistryErrorName parameter, const std::u16string& name,
                        const ErrorSite& site) noexcept {
    const char16_t* message = MessageOf(code);
    switch (parameter) {
        case RegistryErrorName::Key:
            return MakeParameterError<kKeyKind>(code, message, {name.c_str()}, site);
        case RegistryErrorName::Value:
            return MakeParameterError<kValueKind>(code, message, {name.c_str()}, site);
        case RegistryErrorName::Path:
            return MakeParameterError<kPathKind>(code, message, {name.c_str()}, site);
    }
    return MakeRegistryError(code, site);
}

}  // namespace Common
