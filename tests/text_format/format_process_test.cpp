// What a process fixes once: the C locale of its environment (numbers are written the same
// under de_DE), the plural rule of its catalog and the unit names of the catalog of the first
// size it formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/helper_steps.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::RunOptions;
using test_support::RunProgram;

using Step = test_support::HelperStep;

void ExpectSteps(const std::vector<Step>& steps, const RunOptions& options) {
    test_support::ExpectHelperSteps("text_format_helper", steps, options);
}

RunOptions InLocale(const std::string& locale) {
    RunOptions options;
    options.set_env["LC_ALL"] = locale;
    return options;
}

std::string Catalog(const std::string& path) { return "catalog:" VELTRAN_TEST_BINARY_DIR + path; }

TEST(TextFormatProcessTest, WritesNumbersTheSameUnderAGermanLocale) {
    test_support::TempDir locales;
    const auto made = RunProgram("/usr/bin/localedef",
                                 {"-i", "de_DE", "-f", "UTF-8", locales.Join("de_DE.UTF-8")});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    RunOptions options = InLocale("de_DE.UTF-8");
    options.set_env["LOCPATH"] = locales.path();
    ExpectSteps(
        {
            {"setlocale", "ok"},
            {"printf:0.5", "0,500000000"},  // the C library follows the locale
            {"simple:0.5", "0.500000000"},
            {"simple:-1234.25", "-1234.250000000"},
            {"number:1234.5", "1.234,5"},  // the locale's form is ICU's German one
            {"size:1536", "1,5 KB"},
        },
        options);
}

TEST(TextFormatProcessTest, ChoosesAmongThreeFormsWithTheManyFormRule) {
    std::vector<Step> steps = {{Catalog("/text_format/many_forms.msg"), "ok"}};
    const struct {
        const char* value;
        const char* form;
    } forms[] = {
        {"1", "one"},
        {"21", "one"},
        {"-21", "one"},
        {"2", "few"},
        {"4", "few"},
        {"22", "few"},
        {"0", "many"},
        {"5", "many"},
        {"11", "many"},
        {"12", "many"},
        {"14", "many"},
        {"20", "many"},
        {"25", "many"},
        {"111", "many"},
        // All 64 bits count: the low 32 bits of 4294967297 would read as 1.
        {"4294967297", "many"},
        {"-9223372036854775808", "many"},
    };
    for (const auto& form : forms)
        steps.push_back({std::string("concord:") + form.value, form.form});
    const struct {
        const char* value;
        const char* form;
    } doubles[] = {{"1", "one"}, {"2.5", "few"}, {"21", "one"}, {"-3", "few"}, {"1e300", "many"}};
    for (const auto& form : doubles)
        steps.push_back({std::string("concord_d:") + form.value, form.form});
    ExpectSteps(steps, InLocale("C.UTF-8"));
}

TEST(TextFormatProcessTest, TakesUnitNamesFromTheCatalogOfTheFirstSize) {
    const std::string french = Catalog("/processor/units_fr.msg");
    ExpectSteps({{french, "ok"}, {"size:2048", "2 Ko"}, {"size:1e12", "931,3 Go"}},
                InLocale("fr_FR.UTF-8"));
    ExpectSteps({{"size:2048", "2 KB"}, {french, "ok"}, {"size:2048", "2 KB"}},
                InLocale("C.UTF-8"));
    // A size formatted by a static initialiser finds its names all the same.
    RunOptions early = InLocale("C.UTF-8");
    early.set_env["TEXT_FORMAT_EARLY_SIZE"] = "1";
    ExpectSteps({{"early", "1.5 KB"}}, early);
}

}  // namespace
