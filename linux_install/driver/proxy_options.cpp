// The HTTP proxy of the command line as one record for the whole run.
#include <memory>

#include "enterprise/zvs/zvs_helpers/http_proxy_settings.h"
#include "linux_install/driver/registration_services.h"

namespace {

constexpr uint16_t kDefaultProxyPort = 80;

std::string TextOf(const char* option) { return option != nullptr ? option : ""; }

std::unique_ptr<const HttpProxySettings> MakeProxyOptions() {
    // The host decides alone: without it the port, login and password are ignored.
    if (Options::httpProxyHost == nullptr) return nullptr;
    auto settings = std::make_unique<HttpProxySettings>();
    settings->host = Options::httpProxyHost;
    // The cast keeps the low 16 bits, so 70000 becomes 4464.
    settings->port = Options::httpProxyPort != 0 ? static_cast<uint16_t>(Options::httpProxyPort)
                                                 : kDefaultProxyPort;
    settings->login = TextOf(Options::httpProxyLogin);
    settings->password = TextOf(Options::httpProxyPassword);
    return settings;
}

}  // namespace

const HttpProxySettings* GetProxyOptions() {
    // Built at the first call and kept, so the command line must be parsed before then; later
    // changes of the options have no effect. The caller must not delete the result.
    static const std::unique_ptr<const HttpProxySettings> options = MakeProxyOptions();
    return options.get();
}
