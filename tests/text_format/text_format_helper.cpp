// Runs the TextFormat message format in a fresh process, whose C and ICU locales come from its
// environment and whose catalog is chosen before the first use. Each argument is one command,
// answered by one UTF-8 line:
//   setlocale        setlocale(LC_ALL, ""); prints "ok" or "failed"
//   printf:D         the C library's "%.9f" of the double D (shows the C locale in force)
//   simple:D         "{0,number,simple}" with the double D
//   number:D         "{0}" with the double D
//   concord:N        "{0,concord,0#one|1#few|2#many}" with the signed N
//   concord_d:D      the same with the double D
//   size:D           "{0,size}" with the double D
//   catalog:PATH     makes the catalog file PATH the active one; prints "ok"
//   early            the "{0,size}" of 1536 that a static initialiser of this program made
//                    when TEXT_FORMAT_EARLY_SIZE was set (the unit names are then English)
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "enterprise/common/strings/utf8.h"
#include "tests/support/catalog_file.h"
#include "tests/support/helper_command.h"
#include "text_format/message_format.h"

namespace {

void Print(const std::u16string& text) {
    std::string utf8;
    Common::Utf16ToUtf8(utf8, text.data(), text.size());
    std::printf("%s\n", utf8.c_str());
}

void PrintFormatted(const char16_t* pattern, const TextFormat::Value& value) {
    Print(TextFormat::CreateMessageFormat()->Format(pattern, &value, 1));
}

// Before main, in whatever order the program's initialisers run.
const std::u16string kEarlySize = []() -> std::u16string {
    if (std::getenv("TEXT_FORMAT_EARLY_SIZE") == nullptr) return u"not asked";
    const TextFormat::Value value = 1536.0;
    return TextFormat::CreateMessageFormat()->Format(u"{0,size}", &value, 1);
}();

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const auto [verb, value] = test_support::SplitHelperCommand(argv[i]);
        // Read without the C locale, which setlocale may have made a German one.
        double number = 0;
        std::from_chars(value, value + std::strlen(value), number);
        if (verb == "setlocale") {
            std::printf("%s\n", std::setlocale(LC_ALL, "") != nullptr ? "ok" : "failed");
        } else if (verb == "printf") {
            std::printf("%.9f\n", number);
        } else if (verb == "simple") {
            PrintFormatted(u"{0,number,simple}", number);
        } else if (verb == "number") {
            PrintFormatted(u"{0}", number);
        } else if (verb == "concord") {
            PrintFormatted(u"{0,concord,0#one|1#few|2#many}",
                           static_cast<int64_t>(std::strtoll(value, nullptr, 10)));
        } else if (verb == "concord_d") {
            PrintFormatted(u"{0,concord,0#one|1#few|2#many}", number);
        } else if (verb == "size") {
            PrintFormatted(u"{0,size}", number);
        } else if (verb == "early") {
            Print(kEarlySize);
        } else if (verb == "catalog") {
            test_support::ActivateCatalogFile(value);
            std::printf("ok\n");
        } else {
            std::fprintf(stderr, "unknown command %s\n", argv[i]);
            return 2;
        }
    }
    return 0;
}
