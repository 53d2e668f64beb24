// Applies and stores the language in a process of its own, since the language list is the
// process's. Arguments: the registry's system directory, then commands, each printing a line
// with the language list after it:
//   load          LoadLanguageSetting
//   store:<name>  SetAndStoreLanguage, its result first ("true" or "false")
// VELTRAN_TEST_I18N names the file read in place of the system's language file.
#include <cstdio>
#include <string>

#include "core/common/registry/language_setting.h"
#include "core/common/registry/registry_root_detail.h"
#include "core/common/resource/language_list.h"
#include "tests/support/helper_command.h"
#include "tests/support/system_language_seam.h"

namespace {

std::string JoinedList() {
    std::string joined;
    for (const std::string& code : Common::GetLanguageList().CopyCodes()) {
        if (!joined.empty()) joined += ',';
        joined += code;
    }
    return joined;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string directory = argv[1];
    Common::Registry::detail::SetSystemDirectoryForTest(
        std::u16string(directory.begin(), directory.end()));
    for (int i = 2; i < argc; ++i) {
        const test_support::HelperCommand command = test_support::SplitHelperCommand(argv[i]);
        if (command.verb == "load") {
            Common::LoadLanguageSetting();
            std::printf("%s\n", JoinedList().c_str());
        } else if (command.verb == "store") {
            const bool applied = Common::SetAndStoreLanguage(command.value);
            std::printf("%s %s\n", applied ? "true" : "false", JoinedList().c_str());
        } else {
            return 2;
        }
    }
    return 0;
}
