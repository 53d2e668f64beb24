// Facts about the running kernel.
#include <sys/utsname.h>

#include <cstdio>

#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/services/kernel_info_detail.h"

namespace {

const char* g_release_for_testing = nullptr;

}  // namespace

namespace Driver::detail {

void SetKernelReleaseForTesting(const char* release) { g_release_for_testing = release; }

}  // namespace Driver::detail

std::string GetKernelRelease() {
    if (g_release_for_testing != nullptr) return g_release_for_testing;
    struct utsname name;
    // The empty string returned on failure has no numbers to scan, so GetKernelVersionCode gives 0
    // for it.
    if (uname(&name) != 0) return std::string();
    return name.release;
}

int32_t GetKernelVersionCode() {
    const std::string release = GetKernelRelease();
    int major = 0;
    int minor = 0;
    int patch = 0;
    // Text after the third number is ignored, but all three are required: "6.8-rc1" gives 0.
    if (sscanf(release.c_str(), "%i.%i.%i", &major, &minor, &patch) != 3) return 0;
    // "5.15.0-91" becomes 5 * 65536 + 15 * 256 + 0 = 331520, so codes can be compared as plain
    // numbers.
    return major * 65536 + minor * 256 + patch;
}
