// Package containers wrapped in a shell script, as the tests of the bundle check build them.
#pragma once

#include <cstdio>
#include <string>

#include "core/common/md5.h"

namespace test_support {

inline std::string Md5Text(const std::string& data) {
    Common::Md5Context context;
    Common::Md5Init(&context);
    Common::Md5Update(&context, data.data(), static_cast<uint32_t>(data.size()));
    uint8_t digest[Common::kMd5DigestSize];
    Common::Md5Final(&context, digest);
    char text[33];
    for (int i = 0; i < 16; ++i) snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

// A bundle wrapped in a shell header of `header_size` bytes that names the zip's offset,
// size and MD5 (`md5` replaces the right one).
inline std::string ShellBundle(const std::string& zip, const std::string& md5 = "",
                               size_t header_size = 5000) {
    std::string header =
        "#!/bin/bash\n# installer\nlet INSTALLER_SIZE=" + std::to_string(header_size) +
        "\nlet INSTALLER_DATA_SIZE=" + std::to_string(zip.size()) + "\nINSTALLER_DATA_MD5=\"" +
        (md5.empty() ? Md5Text(zip) : md5) + "\"\nexit 0\n";
    header.resize(header_size, '\n');
    return header + zip;
}

}  // namespace test_support
