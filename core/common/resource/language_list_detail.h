// Test-only seam of the language list: where the system language file is read from.
#pragma once

namespace Common::detail {

// `path` must stay valid for the rest of the process; null restores "/etc/i18n". Takes effect
// for the next GetSystemLanguages call (the language list reads it once, on its first use).
void SetSystemLanguageFileForTesting(const char* path);

}  // namespace Common::detail
