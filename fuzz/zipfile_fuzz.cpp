// Opens the input as a zip archive (through the ELF section table or the backward search) and
// reads every member to its end, by iterator and by name.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/file/memfile.h"
#include "core/file/zipfile.h"

namespace {

void ReadToEnd(si_file* file) {
    if (file == nullptr) return;
    std::unique_ptr<si_file> owned(file);
    unsigned char buffer[4096];
    for (int i = 0; i < 1 << 16; ++i) {
        uint64_t n = 0;
        owned->Read(buffer, sizeof buffer, n);
        if (n == 0 || owned->error.Failed()) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Common::MemoryFile* file = CreateMemoryFile();
    Write(*file, data, size);
    std::unique_ptr<si_dir> dir(OpenZipFile(file));
    if (!dir) return 0;
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
    for (int i = 0; it && !it->error.Failed(); it->Next(), ++i) {
        ReadToEnd(dir->OpenI(it.get(), false));
        if (i < 4) {
            const std::u16string name = it->GetName();
            ReadToEnd(dir->OpenI(name.c_str(), false));
        }
    }
    return 0;
}
