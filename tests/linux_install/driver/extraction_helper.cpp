// Extracts resources and binds their copies as a run does, in a fresh process whose resource
// archive the test chose (a ".dat" beside the program, or its ".zip" section). The installer log
// goes to standard error. Each argument is a command, answered by one line:
//   extract:NAME[,TARGET[,load]]  ExtractResource (no TARGET: the name): "<path> <mode>" while
//                                 the copy exists, "<path> gone" once deleted, or "failed"
//   preload                       the run-time libraries as a run loads them first: "preloaded"
//   install-so:NAME[,installed]   GetInstallSO: the path, or "failed"
//   bind-popt                     LoadPoptLibrary over the last copy of "libpopt.so", with no
//                                 system library to try: "bound popt"
//   bind-newt                     LoadNewtLibraries the same way: "bound newt"
//   probe:SONAME                  "<soname> answers <origin>" for the loaded library of that
//                                 soname, or "<soname> is not loaded"
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "linux_install/driver/install_so.h"
#include "linux_install/driver/library_binding.h"
#include "linux_install/driver/resource_extraction.h"
#include "linux_install/engine/installer_log.h"
#include "tests/support/helper_command.h"

namespace {

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t comma; (comma = text.find(',', at)) != std::string::npos; at = comma + 1)
        parts.push_back(text.substr(at, comma - at));
    parts.push_back(text.substr(at));
    return parts;
}

std::string Described(const std::string& path) {
    if (path.empty()) return "failed";
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return path + " gone";
    char mode[8];
    snprintf(mode, sizeof mode, "%o", status.st_mode & 07777);
    return path + " " + mode;
}

std::string Probe(const char* soname) {
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return std::string(soname) + " is not loaded";
    const auto origin = reinterpret_cast<const char* (*)()>(dlsym(handle, "veltran_probe_origin"));
    return std::string(soname) + " answers " + (origin != nullptr ? origin() : "nothing");
}

}  // namespace

int main(int argc, char** argv) {
    InstallerLog::SetFile(stderr);
    std::map<std::string, std::string> copies;  // the last copy of each member
    const char* const no_system_library[] = {"libnowhere-to-be-found.so", nullptr};
    for (int i = 1; i < argc; ++i) {
        const test_support::HelperCommand command = test_support::SplitHelperCommand(argv[i]);
        const std::vector<std::string> parts = Split(command.value);
        std::string line;
        if (command.verb == "extract") {
            const char* target = parts.size() > 1 && !parts[1].empty() ? parts[1].c_str() : nullptr;
            const bool load = parts.size() > 2 && parts[2] == "load";
            line = Described(copies[parts[0]] = ExtractResource(parts[0].c_str(), target, load));
        } else if (command.verb == "preload") {
            for (const char* name : {"libgcc_s.so.1", "libstdc++.so.6.0.24", "libssp.so.0"})
                ExtractResource(name, name, true);
            line = "preloaded";
        } else if (command.verb == "install-so") {
            const bool installed = parts.size() > 1 && parts[1] == "installed";
            const std::string path = copies[parts[0]] = GetInstallSO(parts[0].c_str(), installed);
            line = path.empty() ? "failed" : path;
        } else if (command.verb == "bind-popt") {
            Binding::LoadPoptLibrary(no_system_library, copies["libpopt.so"].c_str(), false);
            line = "bound popt";
        } else if (command.verb == "bind-newt") {
            Binding::LoadNewtLibraries(no_system_library, copies["libnewt.so"].c_str(),
                                       copies["libslang.so"].c_str(), false);
            line = "bound newt";
        } else if (command.verb == "probe") {
            line = Probe(command.value);
        } else {
            line = "unknown command " + std::string(argv[i]);
        }
        printf("%s\n", line.c_str());
        fflush(stdout);
    }
    return 0;
}
