// A private temporary directory, removed with everything in it when the object goes.
#pragma once

#include <string>
#include <vector>

namespace test_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string Join(const std::string& name) const;
    // Writes a file below the directory (parent folders must exist) and returns its path.
    std::string WriteFile(const std::string& name, const std::string& content) const;

private:
    std::string path_;
};

std::string ReadFileOrDie(const std::string& path);

// The names of the entries of a directory ("." and ".." left out), sorted; empty when it
// cannot be read.
std::vector<std::string> ListDirectory(const std::string& path);

}  // namespace test_support
