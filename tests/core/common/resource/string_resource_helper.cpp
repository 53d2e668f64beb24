// Looks up named strings of the program's own resource archive; the tests copy it into a folder
// with a ".dat" beside it. Each argument pair is a command, answered by one line:
//   find NAME   FindStringResource: the text, or "null"
//   get NAME    GetStringResource: the text, or the error's code, text, site and "token"
//   keep NAME   FindStringResource, remembered for "old"
//   old         the text remembered by "keep"
//   set CODE    SetLanguage
// VELTRAN_TEST_I18N names the file read in place of the system's language file.
#include <cstdio>
#include <string>

#include "core/common/error.h"
#include "core/common/resource/language_list.h"
#include "core/common/resource/string_resource.h"
#include "enterprise/common/strings/utf8.h"
#include "tests/support/system_language_seam.h"

namespace {

std::string Utf8(const char16_t* text) {
    if (text == nullptr) return "null";
    std::string out;
    Common::Utf16ToUtf8(out, text);
    return out;
}

std::string Describe(const Common::Error& error) {
    const Common::ErrorInfo* head = error.GetHead();
    const char* token = head->ops->GetNarrowParameter(head, "token");
    char code[16];
    std::snprintf(code, sizeof code, "%u", head->code);
    return std::string("error ") + code + " \"" + Utf8(error.GetText().c_str()) + "\" " +
           head->function + ":" + std::to_string(head->line) + " " +
           head->ops->GetParameterNames(head) + " token=" + (token ? token : "(none)");
}

}  // namespace

int main(int argc, char** argv) {
    const char16_t* kept = nullptr;
    for (int i = 1; i < argc; i += 2) {
        const std::string command = argv[i];
        const char* arg = i + 1 < argc ? argv[i + 1] : "";
        std::string line;
        if (command == "find") {
            line = Utf8(Common::FindStringResource(arg));
        } else if (command == "get") {
            try {
                line = Utf8(Common::GetStringResource(arg).c_str());
            } catch (const Common::Error& error) {
                line = Describe(error);
            }
        } else if (command == "keep") {
            kept = Common::FindStringResource(arg);
            line = Utf8(kept);
        } else if (command == "old") {
            line = Utf8(kept);
            --i;
        } else if (command == "set") {
            line = Common::SetLanguage(arg) ? "set" : "not set";
        } else {
            line = "unknown command " + command;
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
