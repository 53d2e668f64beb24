// The product text that an installed uninstaller prints, from arbitrary bytes. Nothing may
// crash, and a record read back from its own text is the same record.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "linux_install/driver/services/product_info.h"

namespace {

bool Same(const ProductInfo& a, const ProductInfo& b) {
    return a.kind == b.kind && a.major == b.major && a.minor == b.minor && a.build == b.build;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ProductInfo info = ParseProductInfo(text);
    if (info.kind < QB_UNKNOWN || info.kind > QB_CLOUD) abort();
    if (!Same(ParseProductInfo(ProductInfoToString(info)), info)) abort();
    return 0;
}
