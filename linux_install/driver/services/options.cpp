// The process-wide option variables and flags that the engine and the registration read.
#include "linux_install/driver/registration_services.h"

int TextUiActive = 0;
int OAuth2Allowed = 1;

namespace Options {
const char* packagesBundle = nullptr;
int uninstall = 0;
int debug = 0;
int remoteInstall = 0;
int skipPrereqCheck = 0;
const char* tmpDir = nullptr;
const char* nimbrel = nullptr;
const char* login = nullptr;
const char* password = nullptr;
const char* token = nullptr;
const char* qmsAddress = nullptr;
const char* qmsLogin = nullptr;
const char* qmsPassword = nullptr;
int qdm = 0;
const char* httpProxyHost = nullptr;
int httpProxyPort = 0;
const char* httpProxyLogin = nullptr;
const char* httpProxyPassword = nullptr;
}  // namespace Options
