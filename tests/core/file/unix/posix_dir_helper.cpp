// The working directory that OpenCurrentDir saves at its first call, seen in a fresh process.
//   chdir DIR: prints the path of OpenCurrentDir, changes to DIR, prints it again
//   removed: removes the working directory first (getcwd fails), then prints the path
//   deep: goes down a chain of new directories longer than 4096 bytes, then prints the path
//         and, on a second line, what getcwd with a large buffer gives
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"

namespace {

void PrintCurrentDir() {
    std::unique_ptr<rio_dir> dir(OpenCurrentDir());
    std::printf("%s\n", Common::FileNameToSystem(dir->GetPath()).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "chdir") == 0) {
        PrintCurrentDir();
        if (chdir(argv[2]) != 0) return 2;
        PrintCurrentDir();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "removed") == 0) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr || rmdir(cwd) != 0) return 2;
        PrintCurrentDir();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "deep") == 0) {
        const std::string level(200, 'd');
        for (int i = 0; i < 25; ++i) {
            if (mkdir(level.c_str(), 0755) != 0 || chdir(level.c_str()) != 0) return 2;
        }
        PrintCurrentDir();
        std::string cwd(16384, '\0');
        if (getcwd(cwd.data(), cwd.size()) == nullptr) return 2;
        std::printf("%s/\n", cwd.c_str());
        // Removed here: the test's own cleanup cannot follow such a long path.
        for (int i = 0; i < 25; ++i) {
            if (chdir("..") != 0 || rmdir(level.c_str()) != 0) return 2;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: posix_dir_helper chdir DIR | removed | deep\n");
    return 2;
}
