// Sets one string value in a process of its own, for tests that watch what the process does.
// Arguments: the registry's system directory, the key path below HKEY_LOCAL_MACHINE, the value
// name and its text (ASCII). Exit status 0 when the value was set and saved, else 1.
#include <string>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "core/common/registry/registry_root_detail.h"

namespace {

std::u16string Widen(const char* text) {
    const std::string narrow = text;
    return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    Common::Registry::detail::SetSystemDirectoryForTest(Widen(argv[1]));
    return Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, Widen(argv[2]).c_str(),
                                    Widen(argv[3]).c_str(), Common::RegistryValue(Widen(argv[4])))
                   .Failed()
               ? 1
               : 0;
}
