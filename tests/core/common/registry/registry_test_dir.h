// The temporary directories of the registry tests. Every file that the registry writes must be
// well-formed XML for other readers too (the installed agent reads these files): when such a
// directory goes, each file in it, below it included, is checked with libxml2, except the files
// that the test put there itself and that still hold what it put there.
#pragma once

#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace registry_test {

class RegistryTestDir : public test_support::TempDir {
public:
    RegistryTestDir() = default;
    ~RegistryTestDir();

    // As TempDir::WriteFile; the file counts as the test's own while it holds `content`.
    std::string WriteFile(const std::string& name, const std::string& content) const;

private:
    mutable std::map<std::string, std::string> planted_;
};

}  // namespace registry_test
