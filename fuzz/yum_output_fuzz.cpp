// yum's output from arbitrary bytes, cut into lines as the packages queried through yum read
// them: the provider of "whatprovides" and one block of "info". Nothing may crash, and a
// provider is a prefix of a line without blanks.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux_install/engine/yum_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::string provider = FindYumProvider(lines);
    if (provider.find_first_of(" \t:") != std::string::npos) abort();
    YumInfoBlock block;
    if (!ReadYumInfoBlock(lines, block) && (block.named || block.sized || !block.fields.empty()))
        abort();
    return 0;
}
