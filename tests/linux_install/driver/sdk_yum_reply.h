// What the fake yum answers when the virtualization platform's SDK is asked for.
#pragma once

#include <string>

namespace test_support {

// The arguments of the first query, which reads yum's cache.
constexpr char kSdkInfoArguments[] = "-C info parallels-virtualization-sdk.x86_64";

// yum's "info" of the installed SDK in `version`.
inline std::string SdkInfo(const std::string& version) {
    return "Installed Packages\n"
           "Name        : parallels-virtualization-sdk\n"
           "Arch        : x86_64\n"
           "Version     : " +
           version +
           "\n"
           "Release     : 1.vz7\n"
           "Summary     : The SDK of the virtualization platform\n";
}

}  // namespace test_support
