/*
 * Creates a key path by trying the whole path first and, when that fails, recursing on the parent
 * and adding the last name to it. The recursion shortens the path by one name per step until a
 * prefix opens or a single name is left, then creates keys on the way back. The second function
 * only wraps a failure.
 */
#include "core/common/registry/registry_key_tools.h"

#include "core/common/registry/registry_errors.h"

namespace Common {

namespace {

constexpr char kSource[] = "core/common/registry/registry_key_tools";
constexpr char16_t kSeparators[] = u"\\/";

}  // namespace

Error CreateKeyRecursive(std::unique_ptr<RegKey>& key, RegKey& base, const std::u16string& path) {
    const size_t end = path.find_last_not_of(kSeparators);
    // Separators alone would reach OpenSubkey as an empty path, which names no key to create.
    if (end == std::u16string::npos)
        return MakeRegistryError(kRegistryErrorInvalidPath,
                                 COMMON_ERROR_SITE(kSource, "CreateKeyRecursive", 19));
    // With "A/B\C//" this leaves "A/B\C"; the recursion then handles "A/B" and "A", and afterwards
    // B and C are created in turn.
    const std::u16string trimmed = path.substr(0, end + 1);
    if (!base.OpenSubkey(trimmed.c_str(), key).Failed()) return Error();

    // Whatever made the open fail, the parent is made (or opened) first.
    const size_t separator = trimmed.find_last_of(kSeparators);
    if (separator == std::u16string::npos) return base.CreateSubkey(trimmed.c_str(), key);
    std::unique_ptr<RegKey> head;
    const Error error = CreateKeyRecursive(head, base, trimmed.substr(0, separator));
    if (error.Failed()) return error;
    // Only the part after the separator is passed, since `head` already stands for everything
    // before it.
    return head->CreateSubkey(trimmed.c_str() + separator + 1, key);
}

Error CreateRegistryKeyRecursive(std::unique_ptr<RegKey>& key, RegKey& base,
                                 const std::u16string& path) {
    const Error error = CreateKeyRecursive(key, base, path);
    if (!error.Failed()) return error;
    Error wrapped = MakeRegistryError(kRegistryErrorCreateSubkey, RegistryErrorName::Path, path,
                                      COMMON_ERROR_SITE(kSource, "CreateRegistryKeyRecursive", 37));
    // The wrapper has its own code, so the cause is where the underlying reason can still be
    // found.
    wrapped.SetCause(error);
    return wrapped;
}

}  // namespace Common
