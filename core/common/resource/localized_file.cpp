/*
 * Turns a language code and a file name into a member path and opens or reads that member. A given
 * language is tried alone; without one, a copy of the process-wide code list is walked and the
 * root file is the last resort. Both ways end in OpenByName, and ReadLocalizedFile builds on them
 * to return a complete file or nothing.
 */
#include "core/common/resource/localized_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/common/resource/language_list.h"
#include "enterprise/common/strings/utf8.h"

namespace Common {

namespace {

constexpr char kRootLanguage[] = "en";

si_file* OpenByName(si_dir* dir, const std::string& name) {
    return dir->OpenI(U16StringFromUtf8(name.c_str()).c_str(), false);
}

}  // namespace

si_file* OpenLocalizedFile(si_dir* dir, const char* name, const char* language) {
    if (dir == nullptr) return nullptr;
    if (language != nullptr) return OpenFileForLanguage(dir, name, language);
    return OpenFileForLanguages(dir, name, nullptr, 0);
}

si_file* OpenFileForLanguage(si_dir* dir, const char* name, const char* language) {
    if (dir == nullptr || language == nullptr || *language == 0) return nullptr;
    // The root language has no folder of its own: "de" and "a.txt" open "de/a.txt", while "en" and
    // "a.txt" open "a.txt".
    if (std::strcmp(language, kRootLanguage) == 0) return OpenByName(dir, name);
    return OpenByName(dir, std::string(language) + '/' + name);
}

si_file* OpenFileForLanguages(si_dir* dir, const char* name, char* code, size_t code_length) {
    if (dir == nullptr) return nullptr;
    // No lock is held while files are opened.
    const std::vector<std::string> codes = GetLanguageList().CopyCodes();
    for (const std::string& language : codes) {
        si_file* file = OpenFileForLanguage(dir, name, language.c_str());
        if (file == nullptr) continue;
        if (code != nullptr && code_length > 0) {
            // One place is kept for the terminator: "pt-br" with a code_length of 3 gives n = 2
            // and the text "pt"; a code_length of 1 gives an empty text.
            const size_t n = std::min(language.size(), code_length - 1);
            std::memcpy(code, language.data(), n);
            code[n] = 0;
        }
        return file;
    }
    if (code != nullptr && code_length > 0) {
        std::strncpy(code, kRootLanguage, code_length);
        // strncpy writes no terminator when code_length is 2 or less, so the last place is closed
        // here.
        code[code_length - 1] = 0;
    }
    return OpenByName(dir, name);
}

std::unique_ptr<unsigned char[]> ReadLocalizedFile(si_dir* dir, const char* name,
                                                   const char* language, uint32_t& size) {
    const std::unique_ptr<si_file> file(OpenLocalizedFile(dir, name, language));
    if (!file) return nullptr;
    const uint64_t length = file->Size();
    // The size is handed over in 32 bits, so a longer file is refused before anything is
    // allocated.
    if (length == 0 || length > UINT32_MAX || file->error.Failed()) return nullptr;
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[length]);
    if (!data || !::Read(*file, data.get(), length)) return nullptr;
    // One read past the end, so that an archive member checks its CRC-32.
    unsigned char extra;
    uint64_t beyond = 0;
    file->Read(&extra, 1, beyond);
    if (beyond != 0 || file->error.Failed()) return nullptr;
    size = static_cast<uint32_t>(length);
    return data;
}

}  // namespace Common
