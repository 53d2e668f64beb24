// Prints the language list as its first use builds it, the codes joined by ','.
// VELTRAN_TEST_I18N names the file read in place of the system's language file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/common/resource/language_list.h"
#include "core/common/resource/language_list_detail.h"

namespace {

// Before every other initialiser, which might make the first catalog lookup.
struct PointSystemLanguageFile {
    PointSystemLanguageFile() {
        if (const char* path = std::getenv("VELTRAN_TEST_I18N")) {
            Common::detail::SetSystemLanguageFileForTesting(path);
        }
    }
} point_system_language_file __attribute__((init_priority(101)));

}  // namespace

int main() {
    std::string joined;
    for (const std::string& code : Common::GetLanguageList().CopyCodes()) {
        if (!joined.empty()) joined += ',';
        joined += code;
    }
    std::printf("%s\n", joined.c_str());
    return 0;
}
