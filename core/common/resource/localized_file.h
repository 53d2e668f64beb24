// Files of a directory (normally the resource archive) for the user-interface language: the
// member "<code>/<name>" of the first language of the language list that has one, else the
// member "<name>" at the root, which is the English one. Names are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/include/file/dir.h"

namespace Common {

// With a language, OpenFileForLanguage; without one, OpenFileForLanguages. Null for a null
// directory or when no file opens. The caller owns the result.
si_file* OpenLocalizedFile(si_dir* dir, const char* name, const char* language);

// Null for a null or empty language; "en" opens `name` itself, any other code "<code>/<name>".
si_file* OpenFileForLanguage(si_dir* dir, const char* name, const char* language);

// The file of the first language of the list that has one, else `name` at the root. The code
// used ("en" for the root file) is copied into `code` when it is given.
si_file* OpenFileForLanguages(si_dir* dir, const char* name, char* code, size_t code_length);

// The whole file, or null when it is missing, empty, larger than 32 bits or fails to read
// (`size` is written only on success).
std::unique_ptr<unsigned char[]> ReadLocalizedFile(si_dir* dir, const char* name,
                                                   const char* language, uint32_t& size);
}  // namespace Common
