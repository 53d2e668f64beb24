// The user-interface language kept across runs: the string value "language" of
// HKEY_LOCAL_MACHINE\SOFTWARE\Veltran\Global, a normalized language code. Every failure is
// silent: the language stays as chosen from the environment, the stored value as it was.
#pragma once

#include <cstddef>

namespace Common {

// Applies the stored code when there is a usable one (its UTF-8 form at most 7 bytes).
void LoadLanguageSetting();

// Applies the language and then stores its normalized code; false, and nothing stored, when
// the name normalizes to nothing.
bool SetAndStoreLanguage(const char* name);

// Stores the UTF-8 code (null stores the empty text).
void StoreLanguageSetting(const char* code);

// Copies the stored code with its terminating NUL into `buffer` when it is a string whose UTF-8
// form is shorter than `size`; otherwise false with the buffer unchanged.
bool RegistryObtainVariable(char* buffer, size_t size);

}  // namespace Common
