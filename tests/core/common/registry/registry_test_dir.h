// The temporary directories of the registry tests. Every file that the registry writes must be
// well-formed XML for other readers too (the installed agent reads these files): when such a
// directory goes, each file in it, below it included, is checked with libxml2, except the files
// that the test put there itself and that still hold what it put there. Header-only: the tests
// of the libraries above the registry use it too.
#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/well_formed_xml.h"

namespace registry_test {

class RegistryTestDir : public test_support::TempDir {
public:
    RegistryTestDir() = default;
    ~RegistryTestDir() {
        for (const std::string& file : FilesBelow(path())) {
            std::ifstream in(file, std::ios::binary);
            if (!in) continue;  // a test may leave a file unreadable
            std::ostringstream content;
            content << in.rdbuf();
            const std::string bytes = content.str();
            const auto planted = planted_.find(file);
            if (planted != planted_.end() && planted->second == bytes) continue;
            EXPECT_EQ(test_support::XmlWellFormednessFault(bytes), "")
                << file << " is no well-formed XML:\n"
                << bytes;
        }
    }

    // As TempDir::WriteFile; the file counts as the test's own while it holds `content`.
    std::string WriteFile(const std::string& name, const std::string& content) const {
        const std::string path = TempDir::WriteFile(name, content);
        planted_[path] = content;
        return path;
    }

private:
    // The regular files below `dir` that hold something: a save creates its file before it
    // writes it.
    static std::vector<std::string> FilesBelow(const std::string& dir) {
        static std::vector<std::string>* found = nullptr;
        std::vector<std::string> files;
        found = &files;
        nftw(
            dir.c_str(),
            [](const char* path, const struct stat* data, int type, struct FTW*) {
                if (type == FTW_F && S_ISREG(data->st_mode) && data->st_size > 0)
                    found->push_back(path);
                return 0;
            },
            16, FTW_PHYS);
        found = nullptr;
        return files;
    }

    mutable std::map<std::string, std::string> planted_;
};

}  // namespace registry_test
