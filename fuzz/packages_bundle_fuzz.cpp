// Checks the input as a package container that may be wrapped in a shell script: the header's
// numbers and digest are outside text, and the data they name may lie anywhere or nowhere. A
// refused container throws FatalError; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/file/memfile.h"
#include "linux_install/driver/services/packages_bundle.h"
#include "linux_install/engine/installer_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    Write(*file, data, size);
    file->Rewind();
    // A container that passes is remembered by its path: each input gets a path of its own.
    static uint64_t inputs = 0;
    try {
        CheckPackagesBundle(*file, "/fuzz/bundle-" + std::to_string(++inputs));
    } catch (const FatalError&) {
    }
    return 0;
}
