// The directories of the registry, with the test-only seam of the system directory.
#pragma once

#include <string>

namespace Common::Registry::detail {

// Test-only: replaces "/etc/Veltran" (empty restores it). Set it before the registry is opened.
void SetSystemDirectoryForTest(const std::u16string& path);

// The system directory in use.
std::u16string GetSystemDirectory();

// The directory of the current user's keys: the home directory of the real user's password
// record, or without a record the environment's HOME, followed by "/.Veltran"; the system
// directory itself when neither gives a text.
std::u16string GetUserDirectory();

}  // namespace Common::Registry::detail
