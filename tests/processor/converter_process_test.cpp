// The converters whose behaviour is fixed once per process: the console converter follows the
// locale of the environment, and the named code page is read from the catalog by the cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/helper_steps.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::RunOptions;
using test_support::RunProgram;

// One command of converter_helper and the line it must answer.
using Step = test_support::HelperStep;

void ExpectSteps(const std::vector<Step>& steps, const RunOptions& options,
                 const std::string& context) {
    test_support::ExpectHelperSteps("converter_helper", steps, options, context);
}

RunOptions InLocale(const std::string& locale) {
    RunOptions options;
    options.set_env["LC_ALL"] = locale;
    return options;
}

std::string Catalog(const std::string& name) {
    return "catalog:" VELTRAN_TEST_BINARY_DIR "/processor/" + name + ".msg";
}

// "A", "é", "€", "中" and "😀" as UTF-16 units.
constexpr char kMixedUnits[] = "0041,00E9,20AC,4E2D,D83D,DE00";

TEST(ConsoleConverterTest, FollowsAUtf8Locale) {
    const std::vector<Step> steps = {
        {"kind:0", "ok"},
        {"codeset", "UTF-8"},
        {std::string("enc:") + kMixedUnits, "41C3A9E282ACE4B8ADF09F9880"},
        {"dec:41C3A9E282ACE4B8ADF09F9880", kMixedUnits},
        {std::string("bytes:") + kMixedUnits, "41C3A9E282ACE4B8ADF09F9880"},
        {"str:41C3A9E282ACE4B8ADF09F9880", kMixedUnits},
    };
    ExpectSteps(steps, InLocale("C.UTF-8"), "C.UTF-8");
}

// In the C locale only ASCII is representable; every other code point is one substitute.
TEST(ConsoleConverterTest, FollowsTheCLocale) {
    const std::vector<Step> steps = {
        {"kind:0", "ok"},
        {"codeset", "ANSI_X3.4-1968"},
        {"enc:0041,007E", "417E"},
        {std::string("enc:") + kMixedUnits, "411A1A1A1A"},
        {"dec:41E9", "0041,FFFD"},
        {"mode:1", "1"},
        {std::string("enc:") + kMixedUnits, "41"},
        {"mode:2", "1"},
        {"enc:0041,00E9", "-"},
        {"enc:0041", "41"},
    };
    ExpectSteps(steps, InLocale("C"), "C");
}

// A single-byte locale made for the test: the euro sign is A4 in ISO-8859-15.
TEST(ConsoleConverterTest, FollowsASingleByteLocale) {
    test_support::TempDir locales;
    const auto made = RunProgram("/usr/bin/localedef", {"-i", "fr_FR", "-f", "ISO-8859-15",
                                                        locales.Join("fr_FR.ISO-8859-15")});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    RunOptions options = InLocale("fr_FR.ISO-8859-15");
    options.set_env["LOCPATH"] = locales.path();
    const std::vector<Step> steps = {
        {"kind:0", "ok"},
        {"codeset", "ISO-8859-15"},
        {"enc:0041,00E9,20AC,00FF", "41E9A4FF"},
        {"dec:41E9A4FF", "0041,00E9,20AC,00FF"},
        {"str:41E9A4", "0041,00E9,20AC"},
        {"bytes:00E9,20AC", "E9A4"},
        {std::string("enc:") + kMixedUnits, "41E9A41A1A"},
        {"mode:1", "1"},
        {std::string("enc:") + kMixedUnits, "41E9A4"},
        {"mode:2", "1"},
        {std::string("enc:") + kMixedUnits, "-"},
        {"mode:3", "0"},
        {"enc:0041,4E2D", "-"},
    };
    ExpectSteps(steps, options, "fr_FR.ISO-8859-15");
}

TEST(NamedConverterTest, OpensTheCodePageOfTheBuiltInCatalog) {
    const std::vector<Step> steps = {
        {"kind:2", "ok"},
        // windows-850: é is 82, ü 81; the euro sign is not in it and becomes its substitute 7F.
        {"enc:0041,00E9,00FC,20AC", "4182817F"},
        {"dec:418281", "0041,00E9,00FC"},
        {"str:418281", "0041,00E9,00FC"},
        {"bytes:00E9,00FC", "8281"},
    };
    ExpectSteps(steps, RunOptions(), "built-in catalog");
}

// Kind-2 converters share one handle: its error mode holds for every one of them, and the
// code page opened first stays after a change of language.
TEST(NamedConverterTest, SharesOneHandleForTheWholeRun) {
    const std::vector<Step> steps = {
        {"kind:2", "ok"},
        {"mode:1", "1"},
        {"kind:2", "ok"},
        {"enc:0041,20AC,0042", "4142"},
        {Catalog("cp1252"), "ok"},
        {"kind:2", "ok"},
        {"enc:0041,20AC,0042", "4142"},
        {"mode:0", "1"},
        {"enc:0041,20AC", "417F"},
    };
    ExpectSteps(steps, RunOptions(), "shared handle");
}

// A code page that ICU does not know gives converters without a handle until the language
// changes to one whose catalog names a known code page.
TEST(NamedConverterTest, RetriesAnUnknownCodePageAfterALanguageChange) {
    const std::vector<Step> steps = {
        {Catalog("unknown_cp"), "ok"},
        {"kind:2", "ok"},
        {"enc:0041", "-"},
        {"dec:41", "-"},
        {"mode:0", "0"},
        // Without a handle the string forms fall back to ICU's default converter (UTF-8).
        {"str:C3A9", "00E9"},
        {"bytes:00E9", "C3A9"},
        {"kind:2", "ok"},
        {"enc:0041", "-"},
        {Catalog("cp1252"), "ok"},
        {"kind:2", "ok"},
        {"enc:0041,00E9,20AC", "41E980"},
        {"dec:41E980", "0041,00E9,20AC"},
    };
    ExpectSteps(steps, RunOptions(), "unknown code page");
}

}  // namespace
