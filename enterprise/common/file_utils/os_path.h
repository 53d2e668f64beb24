// Path status: checks that a path names an existing entry and splits its absolute path.
#pragma once

#include <cstdint>
#include <string>

namespace Common {

constexpr uint32_t kStatFileError = 0x25E0002;

struct StatFileResult {
    std::u16string FullPath;  // DirPath followed by Name
    std::u16string DirPath;   // absolute, ending with '/'
    std::u16string Name;
};

// Throws Common::Error 0x25E0002 "Cannot stat file." with the path as parameter "path" and the
// underlying failure as its cause. A symbolic link is checked itself, not its target.
StatFileResult StatFile(const std::u16string& path);

}  // namespace Common
