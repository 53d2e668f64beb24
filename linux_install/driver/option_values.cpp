// The option variables that only the driver reads; their defaults hold until the parse.
#include "linux_install/driver/options.h"

namespace Options {
int version = 0;
int productInfo = 0;
int blkshotList = 0;
int componentsList = 0;
int autoMode = 0;
int forceWeakBlkshot = 0;
int skipSvcStart = 0;
int strict = 0;
int nodeps = 0;
int purge = 0;
int disableNativeShared = 0;
int autoUpdate = 0;
const char* id = nullptr;
const char* ssl = nullptr;
const char* port = nullptr;
int skipRegistration = 0;
int registerWithCredentials = 0;
const char* language = nullptr;
}  // namespace Options
