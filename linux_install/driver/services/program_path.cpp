// The running installer's own path: the source of the uninstaller copy.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "linux_install/driver/engine_services.h"

namespace {

std::string& ProgramFullPath() {
    static std::string path;
    return path;
}

}  // namespace

void ResolveProgramPath(char** argv) {
    if (argv[0] == nullptr) return;
    char resolved[PATH_MAX];
    ProgramFullPath() = realpath(argv[0], resolved) != nullptr ? resolved : argv[0];
    if (const char* slash = strrchr(argv[0], '/')) argv[0] = const_cast<char*>(slash + 1);
}

const std::string& GetProgramFullPath() { return ProgramFullPath(); }
