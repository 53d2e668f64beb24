// The executable copier on arbitrary bytes as the source image: nothing may be read or written
// out of bounds, and a copy that it completes stays within a small multiple of the image. Every
// section lands at or before its own offset, so the data end within the image and the section table
// (which the image holds whole) follows them: twice the image and the table's alignment at most.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "linux_install/engine/elf_image_copier.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// The folder of this process's source and copy, removed at exit (a plain array: it must
// outlive the exit handler).
char g_dir[] = "/tmp/elf-copier-fuzz-XXXXXX";

const std::string& WorkDir() {
    static const std::string dir = [] {
        Check(mkdtemp(g_dir) != nullptr);
        std::atexit([] {
            const std::string base = g_dir;
            unlink((base + "/source").c_str());
            unlink((base + "/copy").c_str());
            rmdir(base.c_str());
        });
        return std::string(g_dir);
    }();
    return dir;
}

void WriteSource(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Check(fd >= 0);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        Check(n > 0);
        done += static_cast<size_t>(n);
    }
    Check(close(fd) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source = WorkDir() + "/source";
    const std::string copy = WorkDir() + "/copy";
    WriteSource(source, data, size);
    unlink(copy.c_str());
    const std::unique_ptr<ElfImageCopier> copier = ElfImageCopier::Open(source);
    if (copier == nullptr) return 0;
    // A failed copy is removed by its caller; what it wrote up to its failure is not checked.
    if (!copier->WriteCopy(copy)) return 0;
    struct stat written;
    Check(stat(copy.c_str(), &written) == 0);
    Check(static_cast<uint64_t>(written.st_size) <= 2 * uint64_t{size} + 8);
    return 0;
}
