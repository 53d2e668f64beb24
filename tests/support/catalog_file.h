// Makes a catalog file built for the tests the active catalog of a helper program. Header-only:
// helper programs link no test library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/common/messages.h"

namespace test_support {

// Loaded images stay where they are until exit: texts are compared by address. Exits with
// status 2 when the file cannot be read.
inline void ActivateCatalogFile(const char* path) {
    static std::vector<std::unique_ptr<uint32_t[]>> images;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    images.emplace_back(new uint32_t[bytes.size() / 4 + 1]);
    std::memcpy(images.back().get(), bytes.data(), bytes.size());
    Common::GetMessageText(0);  // the first lookup loads the user's catalog; switch after it
    Common::SetActiveCatalog(reinterpret_cast<const unsigned char*>(images.back().get()));
}

}  // namespace test_support
