// The product directories and the listed certificates come from named strings of
// "resource.xml", read once per process: each case runs named_resources_helper with an
// archive of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/guid_text.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_copy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::TempDir;

// An empty body still gives a well-formed document, only without strings; the test of the default
// names relies on that.
std::string Strings(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<resource>\r\n" + body +
           "\r\n</resource>\r\n";
}

// Neither the name nor the value is escaped, so callers must pass text without XML markup
// characters.
std::string String(const std::string& name, const std::string& value) {
    return "<string name=\"" + name + "\">" + value + "</string>";
}

// Runs a copy of the helper that carries `archive` and returns its output, one element per
// answered command. Each call is a new process, because a process that has read its strings once
// would not see a second archive. A failing exit code is only an EXPECT, so the lines still come
// back and the caller's comparison reports them too.
std::vector<std::string> RunHelper(const TempDir& dir,
                                   const std::vector<test_support::ZipMember>& archive,
                                   const std::vector<std::string>& args) {
    const std::string program = test_support::CopyProgram(dir, "named_resources_helper", "prog",
                                                          test_support::BuildZip(archive));
    test_support::RunOptions options;
    options.set_env["VELTRAN_TEST_I18N"] = dir.Join("no-i18n");
    const test_support::RunResult result = test_support::RunProgram(program, args, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return test_support::SplitLines(result.out);
}

TEST(ProductDirectoriesTest, NamedStringsOrTheirDefaults) {
    TempDir named;
    // The family directory and the product's own directory are siblings below the brand: the
    // library directory is Acme/Agent/uninstall/, not Acme/Family/Agent/uninstall/.
    EXPECT_EQ(RunHelper(named,
                        {{"resource.xml", Strings(String("brand_name", "Acme") +
                                                  String("product_family_short_name", "Family") +
                                                  String("product_short_name", "Agent"))}},
                        {"base", "family", "dirs"}),
              (std::vector<std::string>{
                  "/usr/lib/Acme", "/usr/lib/Acme/Family",
                  "/usr/lib/Acme /usr/lib/Acme/Family /usr/lib/Acme/system_libs/5.3.0 "
                  "/usr/lib/Acme/Family/role_is_qdm /usr/lib/Acme/Agent/uninstall/"}));
    TempDir unnamed;
    // With no strings at all, the same layout is built from Veltran, Keepwell and KeepwellAgent.
    EXPECT_EQ(
        RunHelper(unnamed, {{"resource.xml", Strings("")}}, {"base", "family", "dirs"}),
        (std::vector<std::string>{
            "/usr/lib/Veltran", "/usr/lib/Veltran/Keepwell",
            "/usr/lib/Veltran /usr/lib/Veltran/Keepwell /usr/lib/Veltran/system_libs/5.3.0 "
            "/usr/lib/Veltran/Keepwell/role_is_qdm /usr/lib/Veltran/KeepwellAgent/uninstall/"}));
}

TEST(ListedCertificatesTest, TheListNamesTheMembersToExtract) {
    TempDir dir;
    TempDir tmp;
    // The count says 3 but no certificate_2_name exists. The gap must be stepped over rather than
    // end the list, or intermediate.pem would be lost.
    const std::string list = String("number_of_certificates", "3") +
                             String("certificate_1_name", "root.pem") +
                             String("certificate_3_name", "intermediate.pem");
    // "parent" takes the next argument and prints nothing, so these three arguments give a single
    // line. The archive also holds cert_bundle.pem, which the list does not name and which must
    // not be extracted.
    const std::vector<std::string> lines = RunHelper(dir,
                                                     {{"resource.xml", Strings(list)},
                                                      {"root.pem", "ROOT"},
                                                      {"intermediate.pem", "INTERMEDIATE"},
                                                      {"cert_bundle.pem", "BUNDLE"}},
                                                     {"parent", tmp.path(), "listed"});
    ASSERT_EQ(lines.size(), 1u);
    // The directory with a separator, holding the two listed files (the second is not named).
    const std::string prefix = tmp.path() + "/";
    // Fatal on a mismatch, because the substr calls below count from the end of this prefix.
    ASSERT_EQ(lines[0].compare(0, prefix.size(), prefix), 0) << lines[0];
    // A GUID written with its hyphens is 36 characters long.
    EXPECT_TRUE(test_support::IsGuidText(lines[0].substr(prefix.size(), 36))) << lines[0];
    EXPECT_EQ(lines[0].substr(prefix.size() + 36), "/ intermediate.pem=INTERMEDIATE root.pem=ROOT");
}

}  // namespace
