/*
 * Turns a string of bytes into a rewound memory file, which OpenZipBytes passes to the zip reader.
 */
#include "tests/support/memory_zip.h"

#include "core/file/memfile.h"
#include "core/file/zipfile.h"

namespace test_support {

ri_file* MemoryFileWith(const std::string& bytes) {
    Common::MemoryFile* file = CreateMemoryFile();
    Write(*file, bytes.data(), bytes.size());
    // Writing moves the position past the bytes, so readers need it back at the start.
    file->Rewind();
    return file;
}

std::unique_ptr<si_dir> OpenZipBytes(const std::string& bytes) {
    return std::unique_ptr<si_dir>(OpenZipFile(MemoryFileWith(bytes)));
}

}  // namespace test_support
