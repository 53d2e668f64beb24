/*
 * Checks which language code is given for a resource name, depending on which folder of the
 * archive holds the file, and what the lookups give without an archive.
 */
#include "core/common/resource/resource_languages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/support/language_codes.h"
#include "tests/support/memory_zip.h"
#include "tests/support/zip_writer.h"

namespace Common {
namespace {

TEST(ResourceLanguagesTest, DetectsTheLanguageThatServesAFile) {
    const std::unique_ptr<si_dir> dir = test_support::OpenZipBytes(
        test_support::BuildZip({{"pt/x.msg", "pt"}, {"x.msg", "root"}, {"y.msg", "root"}}));
    const test_support::LanguageCodes codes({"pt_BR", "pt"});
    struct Case {
        const char* name;
        const char* code;
    };
    // With pt_BR and pt to try, x.msg is found under pt/; y.msg lies in the root alone and z.msg
    // nowhere, and both give en.
    const Case cases[] = {{"x.msg", "pt"}, {"y.msg", "en"}, {"z.msg", "en"}};
    for (const Case& c : cases) {
        char code[16] = "unset";
        DetectResourceLanguage(dir.get(), c.name, code, sizeof code);
        EXPECT_STREQ(code, c.code) << c.name;
    }
    // A null directory leaves the buffer untouched.
    char code[16] = "unset";
    DetectResourceLanguage(nullptr, "x.msg", code, sizeof code);
    EXPECT_STREQ(code, "unset");
}

// The test program carries no archive.
TEST(ResourceLanguagesTest, WithoutAnArchive) {
    EXPECT_EQ(GetCatalogLanguage(), "en");
    EXPECT_TRUE(LoadLanguageList().empty());
}

}  // namespace
}  // namespace Common
