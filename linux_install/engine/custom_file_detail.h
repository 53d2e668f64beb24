// What the kinds of custom files share: their directory object and their errors.
#pragma once

#include <memory>
#include <string>

#include "core/include/file/dir.h"

// A directory object for `directory` (no disk access), or null when none can be made.
std::unique_ptr<rio_dir> OpenCustomFileDir(const std::u16string& directory);

// Throws a FileError of `format` with `argument` in the console charset.
[[noreturn]] void ThrowCustomFileError(const char* format, const std::u16string& argument);
