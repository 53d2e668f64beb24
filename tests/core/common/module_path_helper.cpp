// Prints what the program finds as its own path: the path, the UTF-16 form in hex, the name.
#include <cstdio>

#include "core/common/module_path.h"

int main() {
    std::printf("%s\n", Common::GetModulePath().c_str());
    for (char16_t unit : Common::GetModulePathW()) std::printf("%04x ", static_cast<unsigned>(unit));
    std::printf("\n%s\n", Common::GetProgramName().c_str());
    return 0;
}
