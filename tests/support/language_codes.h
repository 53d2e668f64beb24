// Sets the codes of the process's language list for the lifetime of the object, without
// running the language-change listeners, and puts the earlier codes back afterwards.
#pragma once

#include <string>
#include <vector>

namespace test_support {

class LanguageCodes {
public:
    explicit LanguageCodes(std::vector<std::string> codes);
    ~LanguageCodes();
    LanguageCodes(const LanguageCodes&) = delete;
    LanguageCodes& operator=(const LanguageCodes&) = delete;

private:
    std::vector<std::string> saved_;
};

}  // namespace test_support
