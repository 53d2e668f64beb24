/*
 * Checks, when a registry test's temporary directory goes, that the non-empty files in it are
 * well-formed XML. The destructor walks the tree, collects the paths first, then reads and checks
 * each file, skipping those it cannot open. Content given to WriteFile is remembered by path, so a
 * deliberately broken file is passed over until its bytes change.
 */
#include "tests/core/common/registry/registry_test_dir.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/well_formed_xml.h"

namespace registry_test {

namespace {

// Set only during the walk: an nftw callback takes no argument of the caller's.
std::vector<std::string>* g_found = nullptr;

int CollectFile(const char* path, const struct stat* data, int type, struct FTW*) {
    if (type == FTW_F && S_ISREG(data->st_mode) && data->st_size > 0) g_found->push_back(path);
    return 0;
}

// Null when the file cannot be read (a test may leave it unreadable).
bool ReadAll(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    bytes = content.str();
    return true;
}

}  // namespace

RegistryTestDir::~RegistryTestDir() {
    // Empty files hold no document: a save creates its file before it writes it.
    std::vector<std::string> files;
    g_found = &files;
    // FTW_PHYS keeps the walk from following symbolic links out of the directory.
    nftw(path().c_str(), CollectFile, 16, FTW_PHYS);
    g_found = nullptr;
    for (const std::string& file : files) {
        std::string bytes;
        if (!ReadAll(file, bytes)) continue;
        const auto planted = planted_.find(file);
        if (planted != planted_.end() && planted->second == bytes) continue;
        const std::string fault = test_support::XmlWellFormednessFault(bytes);
        EXPECT_EQ(fault, "") << file << " is no well-formed XML:\n" << bytes;
    }
}

std::string RegistryTestDir::WriteFile(const std::string& name, const std::string& content) const {
    const std::string path = TempDir::WriteFile(name, content);
    planted_[path] = content;
    return path;
}

}  // namespace registry_test
