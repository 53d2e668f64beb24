/*
 * Runs a helper program in child processes and compares what it prints, since the catalog depends
 * on the environment and is loaded at the first lookup. The fixture packs good and refused
 * catalogs into the archive of a program copy, and RunLookups sets the language sources and passes
 * the helper's commands, whose answers come out in the same order. The last test uses a copy
 * without an archive.
 */
#include "core/common/catalog_loading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/program_copy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace Common {
namespace {

using test_support::Put32;
using test_support::TempDir;

std::string Catalog(const std::string& path) {
    return test_support::ReadFileOrDie(VELTRAN_TEST_BINARY_DIR "/" + path);
}

// A program whose archive holds the German and Russian test catalogs, refused variants of the
// German one, and the empty English file at the root.
class CatalogLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string german = Catalog("core/common/resource/de_test.msg");
        const std::string russian = Catalog("core/common/ru_test.msg");
        std::string count_word = german;
        // Each refused variant differs from the German catalog in one word, so its refusal has one
        // cause: here the count word at offset 4.
        Put32(count_word, 4, 4475);
        std::string length_word = german;
        Put32(length_word, 0, static_cast<uint32_t>(german.size() - 1));
        std::string outside = german;  // message 385 points past the end
        // An entry holds the distance from itself to its text. This one stands at 8 + 4 * 385 =
        // 1548, so the file size as distance leads 1548 bytes past the end.
        Put32(outside, 8 + 4 * 385, static_cast<uint32_t>(german.size()));
        const std::string name = kCatalogFileName;
        const std::string zip = test_support::BuildZip({{name, ""},
                                                        {"de/" + name, german},
                                                        {"ru/" + name, russian},
                                                        {"fr/" + name, count_word},
                                                        {"it/" + name, length_word},
                                                        {"nl/" + name, outside}});
        program_ = test_support::CopyProgram(dir_, "resource_helper", "prog", zip);
    }

    std::string RunLookups(const char* lang, const std::vector<std::string>& args,
                           const char* i18n = nullptr) {
        test_support::RunOptions options;
        if (lang) {
            options.set_env["LANG"] = lang;
        } else {
            // An inherited LANG would choose the language, so it is taken out of the child's
            // environment.
            options.unset_env.push_back("LANG");
        }
        // Without a text to write, the variable names a file that does not exist, which leaves the
        // choice to LANG.
        options.set_env["VELTRAN_TEST_I18N"] =
            i18n ? dir_.WriteFile("i18n", i18n) : dir_.Join("missing");
        const test_support::RunResult result = test_support::RunProgram(program_, args, options);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        return result.out;
    }

    TempDir dir_;
    std::string program_;
};

TEST_F(CatalogLoadingTest, TheFirstLookupLoadsTheSystemLanguage) {
    // Message 382 is empty in the German test catalog: nothing falls back to English.
    EXPECT_EQ(
        RunLookups("de_DE.UTF-8", {"first", "text", "381", "text", "382", "plural", "catalog"}),
        "Erfolg errno kept\nFehler\n\n1\nde\n");
    EXPECT_EQ(RunLookups("ru_RU.UTF-8", {"first", "plural", "catalog"}),
              "\xd0\xa3\xd1\x81\xd0\xbf\xd0\xb5\xd1\x85 errno kept\n0\nru\n");
    // A LANG line in the i18n file wins over the environment: LANG asks for German, but the
    // Russian text comes out.
    EXPECT_EQ(RunLookups("de_DE", {"first"}, "LANG=\"ru_RU.UTF-8\"\n"),
              "\xd0\xa3\xd1\x81\xd0\xbf\xd0\xb5\xd1\x85 errno kept\n");
}

TEST_F(CatalogLoadingTest, EnglishAndRefusedCatalogsGiveTheBuiltInTexts) {
    struct Case {
        const char* lang;
        const char* catalog;
    };
    // English, Japanese (which has no file in the archive) and an unset LANG report "en". A
    // refused file still leaves its own language as the catalog name, although the texts are the
    // built-in ones.
    const Case cases[] = {{"en_US.UTF-8", "en"}, {"ja_JP.UTF-8", "en"}, {nullptr, "en"},
                          {"fr_FR.UTF-8", "fr"}, {"it_IT", "it"},       {"nl_NL", "nl"}};
    for (const Case& c : cases) {
        EXPECT_EQ(RunLookups(c.lang, {"first", "text", "381", "catalog"}),
                  std::string("Success errno kept\nError\n") + c.catalog + "\n")
            << (c.lang ? c.lang : "(unset)");
    }
}

TEST_F(CatalogLoadingTest, LanguageChangesSwitchTheCatalog) {
    // The unknown language "x" answers false and leaves the German catalog in place, while "en"
    // goes back to the built-in texts.
    EXPECT_EQ(RunLookups("de_DE.UTF-8", {"set", "ru_RU", "plural", "catalog", "set", "de", "set",
                                         "x", "set", "en", "text", "381"}),
              "true \xd0\xa3\xd1\x81\xd0\xbf\xd0\xb5\xd1\x85 earlier text kept\n"
              "0\nru\n"
              "true Erfolg earlier text kept\n"
              "false Erfolg earlier text kept\n"
              "true Success earlier text kept\n"
              "Error\n");
}

TEST(CatalogLoadingWithoutArchiveTest, TheBuiltInCatalogServes) {
    TempDir dir;
    const std::string program = test_support::CopyProgram(dir, "resource_helper", "prog");
    test_support::RunOptions options;
    options.set_env["LANG"] = "de_DE.UTF-8";
    options.set_env["VELTRAN_TEST_I18N"] = dir.Join("missing");
    // Without an archive "set ru" still answers true, but the text stays English and the catalog
    // name is "en", unlike after a refused file.
    const test_support::RunResult result =
        test_support::RunProgram(program, {"first", "root", "set", "ru", "catalog"}, options);
    EXPECT_EQ(result.out, "Success errno kept\nno archive\ntrue Success earlier text kept\nen\n");
}

}  // namespace
}  // namespace Common
