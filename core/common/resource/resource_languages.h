// The languages of the resource archive: the one that serves the message catalog, and the list
// of those it offers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/include/file/dir.h"

namespace Common {

// Writes into `code` the language under which `dir` holds `name` for the current language list
// ("en" for the root file). A null directory does nothing.
void DetectResourceLanguage(si_dir* dir, const char* name, char* code, size_t code_length);

// The language whose catalog file the resource archive serves; "en" without an archive.
std::string GetCatalogLanguage();

// The codes of the archive's "locales" file (split at ','); empty when it is missing or empty.
std::vector<std::string> LoadLanguageList();

}  // namespace Common
