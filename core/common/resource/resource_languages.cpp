/*
 * Learns about the archive's languages by opening files through the localized lookup: one path
 * reports which code served a file, the other splits a list of codes read from the archive.
 */
#include "core/common/resource/resource_languages.h"

#include <memory>

#include "core/common/catalog_loading.h"
#include "core/common/resource/localized_file.h"
#include "core/common/resource/resource_archive.h"
#include "core/common/resource/resource_file.h"
#include "core/common/split_string.h"

namespace Common {

void DetectResourceLanguage(si_dir* dir, const char* name, char* code, size_t code_length) {
    if (dir == nullptr) return;
    // The file is opened just to learn its code and is closed at once; deleting null is harmless.
    delete OpenFileForLanguages(dir, name, code, code_length);
}

std::string GetCatalogLanguage() {
    // This preset is the answer without an archive, because the detection then returns before
    // writing.
    char code[16] = "en";
    DetectResourceLanguage(GetResourceDir(), kCatalogFileName, code, sizeof code);
    return code;
}

std::vector<std::string> LoadLanguageList() {
    std::vector<std::string> codes;
    uint32_t size = 0;
    const std::unique_ptr<unsigned char[]> data = ReadResourceFile("locales", size);
    if (data) SplitString(std::string(reinterpret_cast<const char*>(data.get()), size), ',', codes);
    return codes;
}

}  // namespace Common
