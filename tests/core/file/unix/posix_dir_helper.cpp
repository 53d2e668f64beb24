// The working directory that OpenCurrentDir saves at its first call, seen in a fresh process.
//   chdir DIR: prints the path of OpenCurrentDir, changes to DIR, prints it again
//   removed: removes the working directory first (getcwd fails), then prints the path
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
    std::fprintf(stderr, "usage: posix_dir_helper chdir DIR | removed\n");
    return 2;
}
