/*
 * Joins the process-wide archive to the localized lookup: no language is passed, so the language
 * list decides, and an archive that cannot be opened ends as null in the lookup's own check of the
 * directory.
 */
#include "core/common/resource/resource_file.h"

#include <string>

#include "core/common/resource/localized_file.h"
#include "core/common/resource/resource_archive.h"

namespace Common {

std::unique_ptr<unsigned char[]> ReadResourceFile(const char* name, uint32_t& size) {
    return ReadLocalizedFile(GetResourceDir(), name, nullptr, size);
}

SIFileWrapper* OpenResourceFile(const char* name) {
    std::unique_ptr<si_file> file(OpenLocalizedFile(GetResourceDir(), name, nullptr));
    if (!file) return nullptr;
    // The unique_ptr keeps the file until the wrapper exists, so a throwing new does not leak it.
    auto* wrapper = new SIFileWrapper(file.get());
    file.release();  // the wrapper owns it now
    return wrapper;
}

SIFileWrapper* OpenResourceFileW(const char16_t* name) {
    std::string narrow;
    for (; *name != 0; ++name) narrow.push_back(static_cast<char>(*name & 0xFF));
    return OpenResourceFile(narrow.c_str());
}

}  // namespace Common
