// Distribution rules ("def_config") from arbitrary bytes, read as the installer reads the file.
// Nothing may crash, every rule has its own name (without regard to case), and a file or a text
// that a rule keeps is never empty.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "linux_install/driver/services/distro_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.empty()) return 0;
    FILE* stream = fmemopen(&text[0], text.size(), "r");
    if (stream == nullptr) return 0;
    DistroRuleTable table;
    ReadDistroConfig(table, stream);
    fclose(stream);

    std::set<std::string> names;
    for (const DistroRule& rule : table) {
        std::string folded = rule.name;
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (!names.insert(folded).second) abort();
        if ((rule.file && rule.file->empty()) || (rule.substr && rule.substr->empty())) abort();
    }
    return 0;
}
