/*
 * Runs string lookups in a separate program, because the archive under test is the one found
 * beside the running program. Each test copies string_resource_helper into a temporary folder,
 * writes a .dat next to it where one is wanted, passes the commands as arguments and compares the
 * printed lines. Standard error is checked as well, as the loader's assertion report appears
 * there.
 */
#include "core/common/resource/string_resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/program_copy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace Common {
namespace {

using test_support::BuildZip;
using test_support::TempDir;

// Compared with the whole of standard error, so a second report or any other output fails the
// test.
const char kLoaderReport[] =
    "Assertion failed: ResourceLoader, file core/common/resource/string_resource, line 25\n";

std::string Strings(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<resource>\r\n" + body +
           "\r\n</resource>\r\n";
}

// Fixes the environment so that neither the machine's language nor its assertion settings change
// the output. The exit code is checked here for every caller.
test_support::RunResult RunLookups(const std::string& program,
                                   const std::vector<std::string>& args) {
    test_support::RunOptions options;
    options.set_env["VELTRAN_TEST_I18N"] = "/nonexistent/i18n";  // the system gives "en"
    options.set_env["VELTRAN_SAFE_ASSERT"] = "log";              // reports without stacks
    options.unset_env = {"VELTRAN_SAFE_ASSERT_LOGFILE"};
    const test_support::RunResult result = test_support::RunProgram(program, args, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result;
}

TEST(StringResourceTest, LookupsFollowTheLanguageAndMissingNamesThrow) {
    TempDir dir;
    const std::string program = test_support::CopyProgram(dir, "string_resource_helper", "prog");
    dir.WriteFile("prog.dat",
                  BuildZip({{"resource.xml", Strings("<string name=\"brand_name\">Veltran</string>"
                                                     "<string name=\"only_en\">English</string>")},
                            {"de/resource.xml",
                             Strings("<string name=\"brand_name\">Veltran \xC3\x9C</string>")}}));
    // Commands come in pairs except "old", which takes no argument. It is asked after the switch
    // to German and still has to print the English text, so a pointer from FindStringResource
    // outlives a language change.
    const test_support::RunResult r =
        RunLookups(program, {"keep", "brand_name", "get", "only_en", "set", "de", "find",
                             "brand_name", "find", "only_en", "old", "get", "upgrade_root_regkey"});
    EXPECT_EQ(r.out,
              "Veltran\n"
              "English\n"
              "set\n"
              "Veltran \xC3\x9C\n"
              "null\n"  // the German file has no such string
              "Veltran\n"
              "error 25 \"The string resource is not found.\" GetStringResource:21 "
              "token,$module token=upgrade_root_regkey\n");
    EXPECT_EQ(r.err.find("ResourceLoader"), std::string::npos) << r.err;
}

TEST(StringResourceTest, WithoutResourceXmlTheLoaderReportsOnceAndNothingIsFound) {
    TempDir dir;
    const std::string with_archive =
        test_support::CopyProgram(dir, "string_resource_helper", "with_archive");
    dir.WriteFile("with_archive.dat", BuildZip({{"other.xml", "<other/>"}}));
    const std::string without_archive =
        test_support::CopyProgram(dir, "string_resource_helper", "without_archive");
    // An archive that lacks resource.xml and no archive at all must look the same. Three lookups
    // are made in one process, yet one report is expected.
    for (const std::string& program : {with_archive, without_archive}) {
        const test_support::RunResult r = RunLookups(
            program, {"find", "brand_name", "find", "product_short_name", "get", "brand_name"});
        EXPECT_EQ(r.out,
                  "null\nnull\n"
                  "error 25 \"The string resource is not found.\" GetStringResource:21 "
                  "token,$module token=brand_name\n");
        EXPECT_EQ(r.err, kLoaderReport);
    }
}

}  // namespace
}  // namespace Common
