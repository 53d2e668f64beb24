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
#include "tests/support/hex_text.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* command = argv[i];
        if (std::strncmp(command, "charset:", 8) == 0) {
            Common::detail::SetFileNameConverterName(command + 8);
            std::printf("ok\n");
        } else if (std::strncmp(command, "to:", 3) == 0) {
            const std::string bytes =
                Common::FileNameToSystem(test_support::ParseHexUnits(command + 3).c_str());
            test_support::PrintHexBytes(bytes.data(), bytes.size());
        } else if (std::strncmp(command, "from:", 5) == 0) {
            const std::u16string units =
                Common::FileNameFromSystem(test_support::ParseHexBytes(command + 5).c_str());
            test_support::PrintHexUnits(units.data(), units.size());
        } else if (std::strcmp(command, "open?") == 0) {
            std::printf("%d\n", Common::detail::IsFileNameConverterOpen() ? 1 : 0);
        } else {
            std::fprintf(stderr, "unknown command %s\n", command);
            return 2;
        }
    }
    return 0;
}
