// Opens the input as a zip archive (through the ELF section table or the backward search) and
// reads every member to its end, by iterator and by name: once from a memory file, once from a
// real file opened through the POSIX directories. No member may yield more than the size its
// record declares, and a member read twice must give the same bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/file/memfile.h"
#include "core/file/unix/posix_dir.h"
#include "core/file/zipfile.h"

namespace {

// Everything the member yields, up to 256 MiB, and the code its reading ended with.
std::pair<std::string, uint32_t> ReadToEnd(si_file* file) {
    if (file == nullptr) return {std::string(), 0};
    std::unique_ptr<si_file> owned(file);
    std::string bytes;
    unsigned char buffer[4096];
    for (int i = 0; i < 1 << 16; ++i) {
        uint64_t n = 0;
        owned->Read(buffer, sizeof buffer, n);
        bytes.append(reinterpret_cast<const char*>(buffer), n);
        if (n == 0 || owned->error.Failed()) break;
    }
    return {bytes, owned->error.GetCode()};
}

void Walk(ri_file* file) {
    std::unique_ptr<si_dir> dir(OpenZipFile(file));
    if (!dir) return;
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
    for (int i = 0; it && !it->error.Failed(); it->Next(), ++i) {
        const uint64_t size = it->GetSize();
        const auto first = ReadToEnd(dir->OpenI(it.get(), false));
        if (first.first.size() > size) std::abort();
        if (i < 4) {
            const std::u16string name = it->GetName();
            ReadToEnd(dir->OpenI(name.c_str(), false));
            if (ReadToEnd(dir->OpenI(it.get(), false)) != first) std::abort();
        }
    }
}

// One unlinked file per process holds each input; it is reopened by its /proc/self/fd name,
// so nothing is left behind however the run ends.
ri_file* OpenOnDisk(const uint8_t* data, size_t size) {
    static const int fd = [] {
        char name[] = "/tmp/zipfile_fuzz.XXXXXX";
        const int made = mkstemp(name);
        if (made >= 0) unlink(name);
        return made;
    }();
    if (fd < 0 || ftruncate(fd, 0) != 0) return nullptr;
    for (size_t at = 0; at < size;) {
        const ssize_t n = pwrite(fd, data + at, size - at, static_cast<off_t>(at));
        if (n <= 0) return nullptr;
        at += static_cast<size_t>(n);
    }
    static const std::u16string path = [] {
        const std::string narrow = "/proc/self/fd/" + std::to_string(fd);
        return std::u16string(narrow.begin(), narrow.end());
    }();
    std::unique_ptr<rio_dir> current(OpenCurrentDir());
    return current->OpenI(path.c_str(), false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Common::MemoryFile* file = CreateMemoryFile();
    Write(*file, data, size);
    Walk(file);
    if (ri_file* real = OpenOnDisk(data, size)) Walk(real);
    return 0;
}
