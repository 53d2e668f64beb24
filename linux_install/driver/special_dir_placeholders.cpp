/*
 * Replaces a bracketed folder name in a setting with the matching directory of this system.
 * RegisterSpecialDirPlaceholders fills a shared map and must run first; until then, or when the
 * directory cannot be found, ReplaceSpecialDirPlaceholder returns its input unchanged.
 */
#include "linux_install/driver/special_dir_placeholders.h"

#include <algorithm>
#include <memory>

#include "core/file/unix/posix_dir.h"
#include "enterprise/common/strings/ascii.h"
#include "linux_install/driver/special_dir_placeholders_detail.h"

namespace {

constexpr char kCommonAppDataFolder[] = "[CommonAppDataFolder]";

std::map<std::string, std::string>& Placeholders() {
    static std::map<std::string, std::string> placeholders;
    return placeholders;
}

std::u16string Widen(const std::string& text) {
    return Common::CopyAsciiToWide(text.c_str()).get();
}

}  // namespace

namespace Driver::detail {

const std::map<std::string, std::string>& GetSpecialDirPlaceholdersForTesting() {
    return Placeholders();
}

void ForgetSpecialDirPlaceholdersForTesting() { Placeholders().clear(); }

}  // namespace Driver::detail

void RegisterSpecialDirPlaceholders() {
    const std::unique_ptr<rio_dir> current(OpenCurrentDir());
    const std::unique_ptr<rio_dir> special(current->OpenSpecialDir(kSpecialDirVarLib));
    if (special == nullptr || special->error.Failed()) return;
    const char16_t* path = special->GetPath();
    if (path == nullptr) return;
    // emplace leaves an existing entry alone, so registering again does not change the directory.
    Placeholders().emplace(kCommonAppDataFolder, Common::UnicodeToAscii(path).get());
}

std::u16string ReplaceSpecialDirPlaceholder(const std::u16string& value) {
    for (const auto& [placeholder, directory] : Placeholders()) {
        const std::u16string key = Widen(placeholder);
        const size_t at = value.find(key);
        if (at == std::u16string::npos) continue;
        std::u16string result = value;
        // Only the first occurrence is replaced, and the function returns after the first
        // placeholder that matches.
        result.replace(at, key.size(), Widen(directory));
        // Backslashes change throughout the value, but only if a placeholder was found: with
        // "/var/lib" as the directory, "[CommonAppDataFolder]\A\b" becomes "/var/lib/A/b".
        std::replace(result.begin(), result.end(), u'\\', u'/');
        return result;
    }
    return value;
}
