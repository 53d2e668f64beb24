// Prints the language list as its first use builds it, the codes joined by ','.
// VELTRAN_TEST_I18N names the file read in place of the system's language file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/common/resource/language_list.h"
#include "tests/support/system_language_seam.h"

int main() {
    std::string joined;
    for (const std::string& code : Common::GetLanguageList().CopyCodes()) {
        if (!joined.empty()) joined += ',';
        joined += code;
    }
    std::printf("%s\n", joined.c_str());
    return 0;
}
