// Runs file-name conversions in a fresh process, so that the converter's one-time opening is
// seen. Each argument is one command, answered by one output line:
//   charset:NAME  use converter NAME (before any conversion); prints "ok"
//   to:HHHH,...   FileNameToSystem of the UTF-16 units; prints the bytes in hex ("-" if none)
//   from:HH...    FileNameFromSystem of the bytes; prints the units in hex ("-" if none)
//   open?         prints 1 when the converter is open, else 0
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file/unix/file_name.h"
#include "core/file/unix/file_name_detail.h"

namespace {

std::u16string ParseUnits(const char* text) {
    std::u16string units;
    while (*text != 0) {
        char* end = nullptr;
        units.push_back(static_cast<char16_t>(std::strtoul(text, &end, 16)));
        text = *end == ',' ? end + 1 : end;
    }
    return units;
}

std::string ParseBytes(const char* text) {
    std::string bytes;
    for (; text[0] != 0 && text[1] != 0; text += 2) {
        const char pair[3] = {text[0], text[1], 0};
        bytes.push_back(static_cast<char>(std::strtoul(pair, nullptr, 16)));
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* command = argv[i];
        if (std::strncmp(command, "charset:", 8) == 0) {
            Common::detail::SetFileNameConverterName(command + 8);
            std::printf("ok\n");
        } else if (std::strncmp(command, "to:", 3) == 0) {
            const std::string bytes = Common::FileNameToSystem(ParseUnits(command + 3).c_str());
            if (bytes.empty()) std::printf("-");
            for (unsigned char b : bytes) std::printf("%02X", b);
            std::printf("\n");
        } else if (std::strncmp(command, "from:", 5) == 0) {
            const std::u16string units =
                Common::FileNameFromSystem(ParseBytes(command + 5).c_str());
            if (units.empty()) std::printf("-");
            for (size_t k = 0; k < units.size(); ++k)
                std::printf("%s%04X", k ? "," : "", static_cast<unsigned>(units[k]));
            std::printf("\n");
        } else if (std::strcmp(command, "open?") == 0) {
            std::printf("%d\n", Common::detail::IsFileNameConverterOpen() ? 1 : 0);
        } else {
            std::fprintf(stderr, "unknown command %s\n", command);
            return 2;
        }
    }
    return 0;
}
