/*
 * Maps a settings path to a registry key and value name, then reads or writes that value under
 * HKEY_LOCAL_MACHINE. Get and Set both go through ParseRegistryNames, which has
 * ParseRegistryFormat split and check the UTF-8 path and then converts both parts to UTF-16 for
 * the registry calls. A path that fails the check returns its error before the registry is
 * touched.
 */
#include "enterprise/common/settings/registry_accessor.h"

#include <vector>

#include "core/common/messages.h"
#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "core/common/split_string.h"
#include "enterprise/common/por/message_args.h"
#include "enterprise/common/settings/settings_errors.h"
#include "enterprise/common/strings/utf8.h"

namespace Settings {

namespace {

constexpr char kSource[] = "enterprise/common/settings/registry_accessor";
constexpr uint32_t kWrongPathMessage = 2144;  // "Tagpath '{0}' is wrong."

// The registry's names of a settings path, in UTF-16.
Common::Error ParseRegistryNames(const std::string& path, std::u16string& key_path,
                                 std::u16string& value_name) {
    // Parsing goes into locals first, so the UTF-16 outputs change only when the whole path is
    // accepted.
    std::string key;
    std::string name;
    const Common::Error error = ParseRegistryFormat(path, key, name);
    if (error.Failed()) return error;
    key_path = Common::U16StringFromUtf8(key.c_str());
    value_name = Common::U16StringFromUtf8(name.c_str());
    return Common::Error();
}

}  // namespace

Common::Error ParseRegistryFormat(const std::string& path, std::string& key_path,
                                  std::string& value_name) {
    std::vector<std::string> pieces;
    Common::SplitString(path, '/', pieces);
    // At least two pieces are needed, one for the key and one for the value name; the size test
    // also comes first because back() needs a non-empty vector.
    if (pieces.size() >= 2 && !pieces.back().empty()) {
        std::string key = pieces.front();
        // Stops before the last piece, which is the value name: "Software/App/Port" gives the key
        // "Software\App" and the name "Port".
        for (size_t i = 1; i + 1 < pieces.size(); ++i) key += '\\' + pieces[i];
        // A path such as "/Port" has two pieces but an empty key, so it falls through to the error
        // below.
        if (!key.empty()) {
            key_path = std::move(key);
            value_name = std::move(pieces.back());
            return Common::Error();
        }
    }
    const std::u16string text =
        Por::FormatMessageArgs(Common::GetMessageText(kWrongPathMessage), path.c_str());
    return Common::Error(kSettingsErrorWrongPath, text.c_str(),
                         COMMON_ERROR_SITE(kSource, "ParseRegistryFormat", 50));
}

Common::Error RegistryAccessor::Get(const std::string& path, std::u16string& value) {
    std::u16string key_path;
    std::u16string value_name;
    const Common::Error error = ParseRegistryNames(path, key_path, value_name);
    if (error.Failed()) return error;
    return Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, key_path.c_str(),
                                     value_name.c_str(), value);
}

// Only '/' separates names here, so a direct caller with a '\' path must convert it first, as the
// settings facade does before its reads.
Common::Error RegistryAccessor::Set(const std::string& path, const std::u16string& value) {
    std::u16string key_path;
    std::u16string value_name;
    const Common::Error error = ParseRegistryNames(path, key_path, value_name);
    if (error.Failed()) return error;
    return Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, key_path.c_str(),
                                    value_name.c_str(), Common::RegistryValue(value));
}

std::shared_ptr<RegistryAccessor> MakeRegistryAccessor() {
    return std::make_shared<RegistryAccessor>();
}

}  // namespace Settings
