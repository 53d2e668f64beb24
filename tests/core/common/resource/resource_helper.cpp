// Runs resource lookups of a program with its own resource archive; the tests copy it into a
// folder with a ".dat" beside it, or add a ".zip" section to it. Each argument is a command,
// answered by one line:
//   first           the text of message 385 looked up before main, and whether errno was kept
//   text N          message N          plural    GetPluralRuleFlag
//   set CODE        SetLanguage, then message 385 and whether the earlier text still reads
//   read NAME       ReadResourceFile   open NAME  OpenResourceFile read to its end
//   openw NAME      the same through OpenResourceFileW, each byte of NAME one unit
//   catalog         GetCatalogLanguage locales   LoadLanguageList joined by '|'
//   icu PATH        uprv_mapFile       root      whether there is a resource archive
// VELTRAN_TEST_I18N names the file read in place of the system's language file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/common/messages.h"
#include "core/common/resource/icu_data_hook.h"
#include "core/common/resource/language_list.h"
#include "core/common/resource/resource_archive.h"
#include "core/common/resource/resource_file.h"
#include "core/common/resource/resource_languages.h"
#include "enterprise/common/strings/utf8.h"
#include "tests/support/system_language_seam.h"

namespace {

// The first lookup of the process, made by a static initialiser as in the installer.
struct FirstLookup {
    FirstLookup() {
        errno = ERANGE;
        text = Common::GetMessageText(385);
        errno_kept = errno == ERANGE;
    }
    const char16_t* text;
    bool errno_kept;
} first_lookup;

std::string Utf8(const char16_t* text) {
    std::string out;
    Common::Utf16ToUtf8(out, text);
    return out;
}

std::string Show(const unsigned char* data, uint32_t size) {
    return data ? std::string(reinterpret_cast<const char*>(data), size) : "none";
}

}  // namespace

int main(int argc, char** argv) {
    const char16_t* before = first_lookup.text;
    const std::string before_text = Utf8(before);
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        const char* arg = i + 1 < argc ? argv[i + 1] : "";
        std::string line;
        if (command == "first") {
            line = before_text + (first_lookup.errno_kept ? " errno kept" : " errno lost");
        } else if (command == "text") {
            line = Utf8(Common::GetMessageText(static_cast<uint32_t>(std::atoi(arg))));
            ++i;
        } else if (command == "plural") {
            line = std::to_string(Common::GetPluralRuleFlag());
        } else if (command == "set") {
            const bool set = Common::SetLanguage(arg);
            line = (set ? "true " : "false ") + Utf8(Common::GetMessageText(385)) +
                   (Utf8(before) == before_text ? " earlier text kept" : " earlier text lost");
            ++i;
        } else if (command == "read") {
            uint32_t size = 0;
            const std::unique_ptr<unsigned char[]> data = Common::ReadResourceFile(arg, size);
            line = Show(data.get(), size);
            ++i;
        } else if (command == "open" || command == "openw") {
            std::u16string wide;
            for (const char* p = arg; *p != 0; ++p) wide.push_back(static_cast<unsigned char>(*p));
            const std::unique_ptr<Common::SIFileWrapper> file(
                command == "open" ? Common::OpenResourceFile(arg)
                                  : Common::OpenResourceFileW(wide.c_str()));
            if (file) {
                char buffer[4096];
                uint64_t read = 0;
                do {
                    file->Read(buffer, sizeof buffer, read);
                    line.append(buffer, read);
                } while (read == sizeof buffer);
                if (file->error.Failed()) line += " error " + std::to_string(file->error.GetCode());
            } else {
                line = "none";
            }
            ++i;
        } else if (command == "catalog") {
            line = Common::GetCatalogLanguage();
        } else if (command == "locales") {
            for (const std::string& code : Common::LoadLanguageList()) line += code + "|";
        } else if (command == "icu") {
            Common::IcuDataMemory record = {};
            if (Common::uprv_mapFile(&record, arg)) {
                line = std::to_string(record.length) + " " +
                       std::string(static_cast<const char*>(record.map), record.length);
                Common::uprv_unmapFile(&record);
                if (record.map != nullptr || record.length != 0) line += " not cleared";
            } else {
                line = "refused";
            }
            ++i;
        } else if (command == "root") {
            line = Common::GetResourceDir() ? "archive" : "no archive";
        } else {
            std::fprintf(stderr, "unknown command %s\n", command.c_str());
            return 2;
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
