#include "enterprise/zvs/zvs_helpers/agent_host.h"

#include <unistd.h>

#include <cstring>

#include "core/file/unix/file_name.h"
#include "enterprise/common/settings/settings.h"
#include "enterprise/common/strings/decimal.h"
#include "enterprise/common/strings/placeholders.h"
#include "logging/include/log.h"

namespace {

constexpr uint32_t kDefaultHttpPort = 43234;
constexpr size_t kHostNameBuffer = 256;

}  // namespace

uint32_t GetHttpServerPortNumber() {
    uint32_t port = kDefaultHttpPort;
    std::u16string text;
    Common::Error error;
    if (Settings::Get("Software/Veltran/Keepwell/Settings/ZVSHttpPort", text, error) == 0) {
        Common::WideDecimalToUInt32(text.c_str(), port);
    } else {
        Logging::LogWriteText(
            "zvs", 3,
            Common::FormatPlaceholders("Invalid http port read. Using default value: {0}",
                                       {std::to_string(port)})
                .c_str());
    }
    return port;
}

std::u16string GetHostName() {
    // One byte more than gethostname may fill: a name that fills the buffer whole (and may
    // then lack its zero) is cut at the buffer's size instead of read past it.
    char name[kHostNameBuffer + 1] = {};
    if (gethostname(name, kHostNameBuffer) != 0) return std::u16string();
    return Common::FileNameFromSystem(name);
}
