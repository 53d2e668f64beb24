/*
 * Copies proxy settings between the installer's UTF-8 structure and UTF-16 registry values under
 * one machine-wide key. Saving writes the on/off switch first and gives up if that fails, then
 * writes the rest, narrowing the file's permissions before a non-empty password goes in. Loading
 * checks the same switch first, then overlays the stored values on what the caller's structure
 * already holds.
 */
#include "enterprise/zvs/zvs_helpers/http_proxy_settings.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "core/common/registry/registry_root_detail.h"
#include "core/file/unix/file_name.h"
#include "enterprise/common/strings/utf8.h"
#include "logging/include/trace.h"

namespace {

constexpr char16_t kProxyKey[] = u"Software\\Veltran\\Global\\HttpProxy";
// The registry file of the key's top-level key "Global" below Software\Veltran.
constexpr char16_t kProxyFile[] = u"/Global.config";
constexpr char kAgentGroup[] = "veltran";

Common::Error SetValue(const char16_t* name, const Common::RegistryValue& value) {
    return Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, kProxyKey, name, value);
}

std::u16string Utf16(const std::string& text) {
    std::u16string result;
    Common::Utf8ToUtf16(result, text.c_str(), text.size());
    return result;
}

// The file that will hold a proxy password: readable by root and the agent's group only, set
// before the password is written (saves keep a file's mode and owner).
void RestrictProxyFile() {
    const std::string path = Common::FileNameToSystem(
        (Common::Registry::detail::GetSystemDirectory() + kProxyFile).c_str());
    // O_NOFOLLOW makes the open fail on a symbolic link, so the changes below cannot land on a
    // link's target. Working through the descriptor keeps both changes on the one file that was
    // opened.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct group record;
    struct group* found = nullptr;
    std::vector<char> buffer(16384);
    // `found` stays null when the group does not exist or the lookup fails, which leads to the
    // owner-only mode below.
    getgrnam_r(kAgentGroup, &record, buffer.data(), buffer.size(), &found);
    // An owner of -1 leaves the owner as it is. The group changes before the mode, so 0640 gives
    // read access to the agent's group and not to whichever group the file had before.
    if (found != nullptr && fchown(fd, static_cast<uid_t>(-1), found->gr_gid) == 0) {
        fchmod(fd, 0640);
    } else {
        fchmod(fd, 0600);
    }
    close(fd);
}

}  // namespace

bool SaveProxySettings(const HttpProxySettings& settings) {
    const uint32_t enabled = settings.host.empty() ? 0 : 1;
    if (SetValue(u"Enabled", enabled).Failed()) {
        Logging::TraceTextAscii(2, 0, 0, "Failed to save Veltran HTTP proxy settings");
        return false;
    }
    std::string host;
    // Blanks are dropped anywhere in the name, so " proxy .local" is stored as "proxy.local".
    for (const char c : settings.host) {
        if (c != ' ') host.push_back(c);
    }
    // A failure of one of these leaves the value as it was; the agent reads what is there.
    (void)SetValue(u"Host", Utf16(host));
    (void)SetValue(u"Port", uint32_t{settings.port});
    (void)SetValue(u"Login", Utf16(settings.login));
    // The open in there does not create a file, so this follows the writes above and precedes the
    // password.
    if (!settings.password.empty()) RestrictProxyFile();
    (void)SetValue(u"Password", Utf16(settings.password));
    const std::string trace =
        "Saved Veltran HTTP proxy settings " + settings.host + ":" + std::to_string(settings.port);
    Logging::TraceTextAscii(2, 0, 0, trace.c_str());
    return true;
}

bool LoadProxySettings(HttpProxySettings& settings) {
    uint32_t enabled = 0;
    // An unreadable switch counts as off, and the caller's fields stay untouched.
    if (Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, kProxyKey, u"Enabled", enabled)
            .Failed() ||
        enabled == 0) {
        Logging::TraceTextAscii(2, 0, 0, "HTTP proxy is disabled by Veltran settings");
        return false;
    }
    Logging::TraceTextAscii(2, 0, 0, "HTTP proxy is enabled by Veltran settings");
    std::u16string text;
    if (!Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, kProxyKey, u"Host", text).Failed() &&
        !text.empty())
        Common::Utf16ToUtf8(settings.host, text.c_str(), text.size());
    uint32_t port = 0;
    // A missing or zero port keeps the caller's: with a fresh structure that is 80.
    if (!Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, kProxyKey, u"Port", port).Failed() &&
        port != 0)
        settings.port = static_cast<uint16_t>(port);
    const std::string trace = "Veltran provided HTTP proxy settings " + settings.host + ":" +
                              std::to_string(settings.port);
    Logging::TraceTextAscii(2, 0, 0, trace.c_str());
    for (auto [name, field] :
         {std::pair{u"Login", &settings.login}, std::pair{u"Password", &settings.password}}) {
        text.clear();
        if (!Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, kProxyKey, name, text)
                 .Failed() &&
            !text.empty())
            Common::Utf16ToUtf8(*field, text.c_str(), text.size());
    }
    // Judges the resulting fields, so a host the caller had set beforehand counts even when the
    // registry holds none.
    return !settings.host.empty() && settings.port != 0;
}
