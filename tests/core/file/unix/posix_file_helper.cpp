// Behaviour of the POSIX files that is fixed once per process.
//   file-size-limit DIR: the SIGXFSZ setting around the first opens, and a write past a small
//   file-size limit, which must shorten the write instead of killing the process.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/file/unix/posix_dir.h"

namespace {

const char* Disposition() {
    struct sigaction action;
    sigaction(SIGXFSZ, nullptr, &action);
    return action.sa_handler == SIG_IGN   ? "ignored"
           : action.sa_handler == SIG_DFL ? "default"
                                          : "handled";
}

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

int FileSizeLimit(const std::string& path) {
    // An ignored signal stays ignored across exec: start from the default a fresh program has.
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    std::unique_ptr<rio_dir> current(OpenCurrentDir());
    std::unique_ptr<rio_dir> dir(current->OpenDir(Widen(path).c_str()));
    std::FILE* seed = std::fopen((path + "/small").c_str(), "w");
    if (seed == nullptr || std::fputs("x", seed) < 0 || std::fclose(seed) != 0) return 2;

    std::printf("before: %s\n", Disposition());
    std::unique_ptr<ri_file> reader(dir->OpenI(u"small", false));
    if (reader == nullptr) return 3;
    std::printf("after reading: %s\n", Disposition());
    std::unique_ptr<rio_file> file(dir->Create(u"big", false, nullptr));
    if (file == nullptr) return 3;
    std::printf("after writing: %s\n", Disposition());

    const std::string data(8192, 'x');
    uint64_t written = 0;
    file->Write(data.data(), data.size(), written);
    std::printf("written %llu of %zu, error %X\n", static_cast<unsigned long long>(written),
                data.size(), file->error.GetCode());
    Write(*file, data.data(), 1);
    std::printf("inline write error %X\n", file->error.GetCode());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "file-size-limit") == 0) return FileSizeLimit(argv[2]);
    std::fprintf(stderr, "usage: posix_file_helper file-size-limit DIR\n");
    return 2;
}
