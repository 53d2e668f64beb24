// Runs the console text functions in a process whose locale and catalog the test chose: the
// console converter is made once per process. Each argument is a command answered by one line:
//   log PATH          the installer log goes to PATH from now on
//   init              InitTextConverter: "true" or "false"
//   letters           message 4115 of the active catalog, as UTF-8
//   convert TEXT      ConvertMessage of TEXT (UTF-8) at a fixed address, as hexadecimal bytes
//   fit WIDTH TEXT    the same with the text UI active and WIDTH, then its display width
//   console TEXT      ConvertToConsole of TEXT, as hexadecimal bytes
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "core/common/messages.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/installer_log.h"
#include "tests/support/system_language_seam.h"

namespace {

std::string Hex(const char* bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const char* p = bytes; *p != 0; ++p) {
        text += kDigits[static_cast<unsigned char>(*p) >> 4];
        text += kDigits[static_cast<unsigned char>(*p) & 15];
    }
    return text.empty() ? "-" : text;
}

// Texts stay at their address for the whole process, as catalog texts do.
const char16_t* Kept(const std::string& utf8) {
    static std::set<std::u16string> kept;
    return kept.insert(Common::U16StringFromUtf8(utf8.c_str())).first->c_str();
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        const char* arg = i + 1 < argc ? argv[i + 1] : "";
        std::string line;
        if (command == "log") {
            FILE* file = fopen(arg, "a");
            if (file == nullptr) return 2;
            InstallerLog::SetFile(file);
            ++i;
            continue;
        } else if (command == "init") {
            line = InitTextConverter() ? "true" : "false";
        } else if (command == "letters") {
            line = Common::MakeUtf8String(Common::GetMessageText(4115));
        } else if (command == "convert") {
            line = Hex(ConvertMessage(Kept(arg), 0));
            ++i;
        } else if (command == "fit") {
            const char* text = i + 2 < argc ? argv[i + 2] : "";
            TextUiActive = 1;
            const char* fitted = ConvertMessage(Kept(text), static_cast<uint32_t>(atoi(arg)));
            TextUiActive = 0;
            line = Hex(fitted) + " " + std::to_string(GetDisplayWidth(fitted, -1));
            i += 2;
        } else if (command == "console") {
            line = Hex(ConvertToConsole(Processor::String(Kept(arg))).get());
            ++i;
        } else {
            line = "unknown command " + command;
        }
        printf("%s\n", line.c_str());
    }
    return 0;
}
