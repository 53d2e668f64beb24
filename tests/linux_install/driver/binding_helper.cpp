// Binds popt, newt and slang as a run does, in a fresh process. Each argument is a command:
//   hide:PATH          hides the file PATH from this process (a private mount namespace with
//                      /dev/null over it), as on a machine without it; exit status 77 when it
//                      cannot (not root)
//   popt-names:A,B     the system names that LoadPoptLibrary tries (none when empty)
//   newt-names:A,B     the same for LoadNewtLibraries
//   keep               keep mode: the copies stay
//   popt:COPY          LoadPoptLibrary with the copy COPY
//   parse:A,B          ParseOptions with the arguments A and B after the name "mvsetup"
//   newt:NEWT,SLANG    LoadNewtLibraries with the copies NEWT and SLANG
//   loaded             one line "loaded" and the path of each loaded popt, newt and slang, in
//                      load order
//   call:newtCls       prints "calling newtCls", calls it, prints "returned"
#include <link.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "linux_install/driver/library_binding.h"
#include "linux_install/driver/newt_functions.h"
#include "linux_install/driver/options.h"
#include "tests/support/helper_command.h"

namespace {

// The comma-separated parts of `text` (none for an empty text).
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    for (size_t at = 0; at < text.size();) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        parts.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return parts;
}

// A list of names as the loaders take it, ended by null.
class NameList {
public:
    explicit NameList(const char* const* names) {
        for (; *names != nullptr; ++names) names_.push_back(*names);
    }
    void Set(const std::string& text) { names_ = Split(text); }
    std::vector<const char*> Pointers() const {
        std::vector<const char*> pointers;
        for (const std::string& name : names_) pointers.push_back(name.c_str());
        pointers.push_back(nullptr);
        return pointers;
    }

private:
    std::vector<std::string> names_;
};

bool Hide(const char* path) {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("/dev/null", path, nullptr, MS_BIND, nullptr) == 0;
}

int PrintLoaded(dl_phdr_info* info, size_t, void*) {
    const char* slash = strrchr(info->dlpi_name, '/');
    const char* base = slash != nullptr ? slash + 1 : info->dlpi_name;
    for (const char* prefix : {"libpopt", "libnewt", "libslang"}) {
        if (strncmp(base, prefix, strlen(prefix)) == 0) printf(" %s", info->dlpi_name);
    }
    return 0;
}

void Parse(const std::string& text) {
    std::vector<std::string> args = Split(text);
    args.insert(args.begin(), "mvsetup");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ParseOptions(static_cast<int>(args.size()), argv.data());
}

}  // namespace

int main(int argc, char** argv) {
    NameList popt_names(Binding::kPoptSystemNames);
    NameList newt_names(Binding::kNewtSystemNames);
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const test_support::HelperCommand command = test_support::SplitHelperCommand(argv[i]);
        if (command.verb == "hide") {
            if (!Hide(command.value)) {
                printf("cannot hide %s: %s\n", command.value, strerror(errno));
                return 77;
            }
        } else if (command.verb == "popt-names") {
            popt_names.Set(command.value);
        } else if (command.verb == "newt-names") {
            newt_names.Set(command.value);
        } else if (command.verb == "keep") {
            keep = true;
        } else if (command.verb == "popt") {
            Binding::LoadPoptLibrary(popt_names.Pointers().data(), command.value, keep);
        } else if (command.verb == "parse") {
            Parse(command.value);
        } else if (command.verb == "newt") {
            const std::vector<std::string> copies = Split(command.value);
            Binding::LoadNewtLibraries(newt_names.Pointers().data(), copies.at(0).c_str(),
                                       copies.at(1).c_str(), keep);
        } else if (command.verb == "loaded") {
            printf("loaded");
            dl_iterate_phdr(PrintLoaded, nullptr);
            printf("\n");
        } else if (command.verb == "call" && std::string(command.value) == "newtCls") {
            printf("calling newtCls\n");
            fflush(stdout);
            newtCls();
            printf("returned\n");
        } else {
            printf("unknown command %s\n", argv[i]);
            return 2;
        }
    }
    return 0;
}
