/*
 * Answers three questions from environment variables, reading them anew on each call, and logs the
 * requests for injected data.
 */
#include "linux_install/engine/environment.h"

#include <cstdlib>
#include <cstring>

#include "core/linex/user_info.h"
#include "linux_install/engine/installer_log.h"

namespace {

constexpr char kNoDataMarker[] = "incipiens";

}  // namespace

uid_t GetSudoUid() {
    const char* value = getenv("SUDO_UID");
    if (value == nullptr) return 0;
    // Text that is no number becomes 0 in atoi, which gives 0 whether or not the lookup succeeds.
    const uid_t uid = static_cast<uid_t>(atoi(value));
    LinuxEx::UserInfo user;
    return LinuxEx::GetUserInfo(uid, user) ? uid : 0;
}

bool IsDisplaySet() { return getenv("DISPLAY") != nullptr; }

std::string GetInjectedParameter(uint32_t index) {
    const char* data = getenv("VELTRAN_INJECTED_DATA");
    // The length leaves out the terminating NUL, so a longer value that begins with the marker
    // counts as no data too.
    const bool has_data =
        data != nullptr && strncmp(data, kNoDataMarker, sizeof kNoDataMarker - 1) != 0;
    InstallerLog::Info("GetInjectedParameter called for index %u, hasData: %s", index,
                       has_data ? "true" : "false");
    if (!has_data) return std::string();
    std::string field;
    uint32_t number = 0;
    // For "a~b~c" and index 1, the first "~" raises number to 1, "b" is taken, and the second "~"
    // ends the loop.
    for (const char* p = data; *p != 0 && number <= index; ++p) {
        if (*p == '~') {
            ++number;
        } else if (number == index) {
            field += *p;
        }
    }
    InstallerLog::Info("GetInjectedParameter returning %s for index %u", field.c_str(), index);
    return field;
}
