// The command line, parsed once per process: each case runs options_helper, which prints the
// option variables that the parse changed, or fails as the run does.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <popt.h>

#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/program_copy.h"
#include "tests/support/sample_resources.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::RunResult;
using test_support::TempDir;
using Lines = std::vector<std::string>;

// Each parse gets a process of its own, because the option variables are static and a second parse
// would start from the values of the first. Parse returns the exit code and both streams unjudged,
// for the failing cases too; Changed is for command lines that must succeed.
class OptionsTest : public testing::Test {
protected:
    RunResult Parse(const Lines& args, const std::string& name = "mvsetup",
                    const std::string& program = test_support::HelperPath("options_helper")) const {
        test_support::RunOptions options;
        // The program's name in messages comes from argv[0], so it is given apart from the path
        // that is run: the helper can appear as "linux_agent.inst" without being copied.
        options.argv0 = name;
        // popt reads the user's aliases from $HOME/.popt.
        options.set_env = {{"HOME", home_.path()}, {"VELTRAN_TEST_I18N", home_.Join("no-i18n")}};
        return test_support::RunProgram(program, args, options);
    }

    // The variables that the parse of `args` changed; the parse must succeed.
    Lines Changed(const Lines& args) const {
        // The checks are not fatal, so after a failure the caller still compares whatever was
        // printed and the report shows both.
        const RunResult result = Parse(args);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return test_support::SplitLines(result.out);
    }

    // New and empty for each test, so no alias file of the real user changes the parse, and the
    // "no-i18n" path inside it does not exist.
    TempDir home_;
};

TEST_F(OptionsTest, EveryRowSetsItsVariableUnderItsLongAndShortName) {
    // --token is missing because it excludes --login, --password and --register-with-credentials,
    // which are all here; it is checked alone at the end. The proxy port, login and password are
    // accepted only because --http-proxy-host is given too.
    const Lines long_names = {"--version",
                              "--product-info",
                              "--blkshot-list",
                              "--components-list",
                              "--auto",
                              "--skip-prereq-check",
                              "--force-weak-blkshot",
                              "--skip-svc-start",
                              "--strict",
                              "--nodeps",
                              "--uninstall",
                              "--purge",
                              "--disable-native-shared",
                              "--debug",
                              "--auto-update",
                              "--remote-install",
                              "--skip-registration",
                              "--register-with-credentials",
                              "--qdm",
                              "--http-proxy-port",
                              "3128",
                              "--tmp-dir",
                              "/t",
                              "--id",
                              "a,b",
                              "--ssl",
                              "on",
                              "--port",
                              "9",
                              "--nimbrel",
                              "https://n",
                              "--login",
                              "l",
                              "--password",
                              "p",
                              "--qms-address",
                              "q",
                              "--qms-login",
                              "ql",
                              "--qms-password",
                              "qp",
                              "--http-proxy-host",
                              "h",
                              "--http-proxy-login",
                              "hl",
                              "--http-proxy-password",
                              "hp",
                              "--packages-bundle",
                              "/b",
                              "--language",
                              "de"};
    // The order is that of the helper's tables, not of the command line: numbers first, so
    // http-proxy-port stands before tmp-dir, then the texts, and OAuth2Allowed last. A new option
    // needs a row in the helper to appear here at all.
    EXPECT_EQ(Changed(long_names), (Lines{"version=1",
                                          "product-info=1",
                                          "blkshot-list=1",
                                          "components-list=1",
                                          "auto=1",
                                          "skip-prereq-check=1",
                                          "force-weak-blkshot=1",
                                          "skip-svc-start=1",
                                          "strict=1",
                                          "nodeps=1",
                                          "uninstall=1",
                                          "purge=1",
                                          "disable-native-shared=1",
                                          "debug=1",
                                          "auto-update=1",
                                          "remote-install=1",
                                          "skip-registration=1",
                                          "register-with-credentials=1",
                                          "qdm=1",
                                          "http-proxy-port=3128",
                                          "tmp-dir=/t",
                                          "id=a,b",
                                          "ssl=on",
                                          "port=9",
                                          "nimbrel=https://n",
                                          "login=l",
                                          "password=p",
                                          "qms-address=q",
                                          "qms-login=ql",
                                          "qms-password=qp",
                                          "http-proxy-host=h",
                                          "http-proxy-login=hl",
                                          "http-proxy-password=hp",
                                          "packages-bundle=/b",
                                          "language=de",
                                          "OAuth2Allowed=0"}));
    // Only the options that have a short name. Values again follow their option as separate
    // arguments, as in "-i" "a,b".
    EXPECT_EQ(Changed({"-v", "-a", "-t", "-n", "-u",        "-s", "-d", "-M", "-i", "a,b", "-e",
                       "on", "-p", "9",  "-C", "https://n", "-g", "l",  "-w", "p",  "-B",  "/b"}),
              (Lines{"version=1", "auto=1", "strict=1", "nodeps=1", "uninstall=1",
                     "disable-native-shared=1", "debug=1", "qdm=1", "id=a,b", "ssl=on", "port=9",
                     "nimbrel=https://n", "login=l", "password=p", "packages-bundle=/b",
                     "OAuth2Allowed=0"}));
    // No OAuth2Allowed line: a token by itself leaves that variable set.
    EXPECT_EQ(Changed({"--token", "t"}), (Lines{"token=t"}));
}

TEST_F(OptionsTest, RulesTieTheOptionsTogether) {
    struct Case {
        Lines args;
        Lines changed;
    };
    // The empty command line shows the starting point: nothing printed, so what the other rows
    // list comes from their arguments. --purge also sets uninstall and --auto-update also sets
    // auto. Unattended mode, a login, a password or --register-with-credentials each clears
    // OAuth2Allowed, while a token or a proxy host does not. Port 0 equals the unset value, so it
    // neither prints a line nor demands a host.
    const Case kCases[] = {
        {{}, {}},
        {{"--purge"}, {"uninstall=1", "purge=1"}},
        {{"--auto-update"}, {"auto=1", "auto-update=1", "OAuth2Allowed=0"}},
        {{"--auto-update", "--token", "t"},
         {"auto=1", "auto-update=1", "token=t", "OAuth2Allowed=0"}},
        {{"--token", "t", "--auto"}, {"auto=1", "token=t", "OAuth2Allowed=0"}},
        {{"--auto"}, {"auto=1", "OAuth2Allowed=0"}},
        {{"--register-with-credentials"}, {"register-with-credentials=1", "OAuth2Allowed=0"}},
        {{"--login", "l"}, {"login=l", "OAuth2Allowed=0"}},
        {{"--password", "p"}, {"password=p", "OAuth2Allowed=0"}},
        {{"--http-proxy-host", "h"}, {"http-proxy-host=h"}},
        {{"--http-proxy-port", "0"}, {}},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Changed(c.args), c.changed) << testing::PrintToString(c.args);
}

TEST_F(OptionsTest, ConflictsAndAProxyWithoutHostAreFatal) {
    const std::string kProxy = "Please specify the HTTP proxy IP/name\n";
    struct Case {
        Lines args;
        std::string err;
    };
    // The token conflicts are tested in a fixed order, whatever the order of the arguments, and
    // only the first is reported. The first row breaks all three rules and gets the
    // --register-with-credentials message; without that option --login is named, and --password
    // only when it is the last one left. The proxy rows each set one detail and no host.
    const Case kCases[] = {
        {{"--token", "t", "--password", "p", "--login", "l", "--register-with-credentials"},
         "Options '--register-with-credentials' and '--token' are mutually exclusive.\n"},
        {{"--password", "p", "--login", "l", "--token", "t"},
         "Options '--login' and '--token' are mutually exclusive.\n"},
        {{"--password", "p", "--token", "t"},
         "Options '--password' and '--token' are mutually exclusive.\n"},
        {{"--http-proxy-login", "u"}, kProxy},
        {{"--http-proxy-password", "p"}, kProxy},
        {{"--http-proxy-port", "3128"}, kProxy},
    };
    for (const Case& c : kCases) {
        // Unlike a command line that popt rejects, these end with status 1 and print no usage, so
        // stdout must be empty.
        const RunResult result = Parse(c.args);
        EXPECT_EQ(result.exit_code, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(result.err, c.err) << testing::PrintToString(c.args);
        EXPECT_EQ(result.out, "") << testing::PrintToString(c.args);
    }
}

// popt's own text for an error code, from Debian's popt.
std::string PoptText(int error) {
    // The expected text is asked of the installed library instead of being written into the cases.
    // RTLD_LOCAL keeps its symbols out of the test program's own lookups.
    void* popt = dlopen("libpopt.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (popt == nullptr) return "libpopt.so.0 is not installed";
    auto text = reinterpret_cast<const char* (*)(int)>(dlsym(popt, "poptStrerror"));
    // Copied into a string before dlclose, since the text may lie in the library's own memory. If
    // the library or the function is absent, the returned words show up in the failed comparison
    // and tell why.
    const std::string result = text != nullptr ? text(error) : "no poptStrerror";
    dlclose(popt);
    return result;
}

TEST_F(OptionsTest, ABadCommandLinePrintsItsMessageAndTheUsageAndEndsTheRun) {
    struct Case {
        std::string name;
        Lines args;
        std::string err;
    };
    // Both kinds of error are here: an option or value that popt refuses, with popt's reason after
    // the colon, and a leftover argument, which has no reason. In "--auto extra --debug" the valid
    // options around "extra" do not save the run. The last row shows the name cut at its first
    // dot.
    const Case kCases[] = {
        {"mvsetup",
         {"--bogus"},
         "mvsetup: Invalid argument --bogus: " + PoptText(POPT_ERROR_BADOPT) + "\n"},
        {"mvsetup", {"extra"}, "mvsetup: Invalid argument extra\n"},
        {"mvsetup", {"--auto", "extra", "--debug"}, "mvsetup: Invalid argument extra\n"},
        // popt names the value that is not a number.
        {"mvsetup",
         {"--http-proxy-port", "abc"},
         "mvsetup: Invalid argument abc: " + PoptText(POPT_ERROR_BADNUMBER) + "\n"},
        {"linux_agent.inst",
         {"--bogus"},
         "linux_agent: Invalid argument --bogus: " + PoptText(POPT_ERROR_BADOPT) + "\n"},
    };
    // The cases above are built from PoptText, so this pins one result to a known text; a fallback
    // text or a translated one is noticed here.
    EXPECT_EQ(PoptText(POPT_ERROR_BADOPT), "unknown option");
    for (const Case& c : kCases) {
        const RunResult result = Parse(c.args, c.name);
        const std::string context = c.name + " " + testing::PrintToString(c.args);
        // A bad command line ends with status 0, although its message goes to stderr; only the
        // text tells it from a success.
        EXPECT_EQ(result.exit_code, 0) << context;
        EXPECT_EQ(result.err, c.err) << context;
        // "linux_agent.inst" becomes "linux_agent"; "mvsetup" has no dot, so find gives npos and
        // substr keeps the whole name.
        const std::string usage = "Usage: " + c.name.substr(0, c.name.find('.'));
        // Compares only the beginning of the output, because the option list that follows the name
        // is popt's to lay out.
        EXPECT_EQ(result.out.compare(0, usage.size(), usage), 0) << context << "\n" << result.out;
        // Nothing of the variables is printed: the run ended in the parse.
        EXPECT_EQ(result.out.find("=1"), std::string::npos) << context;
    }
}

// The text with each run of blanks and line breaks as one blank: popt wraps long descriptions.
std::string Flowed(const std::string& text) {
    std::string flowed;
    // A blank is added only after a character that is not one, so leading blanks vanish and a
    // closing line break leaves one blank: "  a\n   b\n" becomes "a b ". Tabs are kept as they
    // are.
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || (!flowed.empty() && flowed.back() != ' ')) flowed += blank ? ' ' : c;
    }
    return flowed;
}

TEST_F(OptionsTest, HelpListsTheVisibleRowsAndTheLanguagesOfTheArchive) {
    // The plain helper has no archive attached, hence the "no languages available" expected below.
    RunResult help = Parse({"--help"});
    EXPECT_EQ(help.exit_code, 0) << help.err;
    help.out = Flowed(help.out);
    for (const char* shown :
         {"--version", "show version information", "automatic (unattended) setup",
          "--http-proxy-port", "Port of HTTP proxy server", "Backup service URL",
          "force language, no languages available", "Help options:", "--help"})
        EXPECT_NE(help.out.find(shown), std::string::npos) << shown << "\n" << help.out;
    // These options work, as the first test shows, but the help must not mention them. "role qdm"
    // looks for a piece of description, which would give a row away even without its name.
    for (const char* hidden : {"--auto-update", "--remote-install", "--qms-address", "--qms-login",
                               "--qms-password", "--qdm", "role qdm"})
        EXPECT_EQ(help.out.find(hidden), std::string::npos) << hidden << "\n" << help.out;

    TempDir dir;
    // The copy carries an archive whose "locales" entry holds the list, and the help must show it
    // unchanged after its label. The folder has to outlive the run, since the program is started
    // from it.
    const std::string program = test_support::CopyProgram(
        dir, "options_helper", "mvsetup", test_support::BuildZip({{"locales", "en,en_GB,bg"}}));
    const RunResult archived = Parse({"--help"}, "mvsetup", program);
    EXPECT_EQ(archived.exit_code, 0) << archived.err;
    EXPECT_NE(Flowed(archived.out).find("force language, available languages:en,en_GB,bg"),
              std::string::npos)
        << archived.out;

    // The languages that the program ships.
    TempDir sample_dir;
    const RunResult sample =
        Parse({"--help"}, "mvsetup",
              test_support::CopyProgram(sample_dir, "options_helper", "mvsetup",
                                        test_support::SampleResourceArchive()));
    EXPECT_EQ(sample.exit_code, 0) << sample.err;
    // The blank at the end is the line break that Flowed turned into one. It makes sure that the
    // list stops after "de"; without it a longer list would match as well.
    EXPECT_NE(Flowed(sample.out).find("force language, available languages:en,en_GB,bg,de "),
              std::string::npos)
        << sample.out;
}

}  // namespace
