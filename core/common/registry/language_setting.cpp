/*
 * Carries the interface language between the registry and the running process. Loading copies the
 * stored text into a small stack buffer and hands it to SetLanguage. Setting applies the name
 * first and stores its normalized form only once SetLanguage has accepted it.
 */
#include "core/common/registry/language_setting.h"

#include <cstring>
#include <string>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "core/common/resource/language_list.h"
#include "enterprise/common/strings/utf8.h"

namespace Common {

namespace {

constexpr char16_t kGlobalKey[] = u"SOFTWARE\\Veltran\\Global";
constexpr char16_t kLanguageValue[] = u"language";
// Room for the longest code ("zh_TW", "pt_BR") and more, with its NUL.
constexpr size_t kLanguageBufferSize = 8;

}  // namespace

bool RegistryObtainVariable(char* buffer, size_t size) {
    std::u16string stored;
    if (RegistryReadValue(HKEY_LOCAL_MACHINE, kGlobalKey, kLanguageValue, stored).Failed())
        return false;
    std::string text;
    Utf16ToUtf8(text, stored.c_str(), stored.size());
    // The NUL needs a byte too: with a size of 8, seven bytes of text fit and eight are refused,
    // while "zh_TW" copies six.
    if (text.size() >= size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

void LoadLanguageSetting() {
    char code[kLanguageBufferSize];
    // On false the buffer is still uninitialized, so it must not reach SetLanguage.
    if (RegistryObtainVariable(code, sizeof code)) static_cast<void>(SetLanguage(code));
}

void StoreLanguageSetting(const char* code) {
    // A failed store leaves the previous value, which the next run applies.
    static_cast<void>(RegistrySetValue(HKEY_LOCAL_MACHINE, kGlobalKey, kLanguageValue,
                                       RegistryValue(U16StringFromUtf8(code))));
}

bool SetAndStoreLanguage(const char* name) {
    if (!SetLanguage(name)) return false;
    StoreLanguageSetting(NormalizeLanguageName(name).c_str());
    return true;
}

}  // namespace Common
