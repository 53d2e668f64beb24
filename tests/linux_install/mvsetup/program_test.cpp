// The installer's answers as a table: standard output, standard error, exit status and log for
// each kind of command line, run in the sample product's machine; and the program as one file to
// copy onto another machine.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/sample_machine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rpms.h"
#include "tests/support/text_lines.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildZip;
using test_support::Holds;
using test_support::InstallerLogText;
using test_support::MvsetupPath;
using test_support::RunInstaller;
using test_support::RunProgram;
using test_support::RunResult;
using test_support::SampleBundlePath;
using test_support::SampleMachine;
using test_support::ZipMember;
using Strings = std::vector<std::string>;

// The installer as the user nobody runs it.
RunResult RunAsNobody(const Strings& args) {
    // setpriv takes its own options first, then the program, then the program's arguments, so the
    // order of the list matters. Clearing the groups drops root's supplementary groups, which
    // would otherwise leave the program more rights than nobody has.
    Strings command = {"--reuid", "65534", "--regid", "65534", "--clear-groups", MvsetupPath()};
    command.insert(command.end(), args.begin(), args.end());
    return RunInstaller("/usr/bin/setpriv", command);
}

TEST(MvsetupProgramTest, AnswersEachKindOfCommandLine) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    struct Case {
        const char* name;
        Strings args;
        bool as_nobody;
        std::string out;  // exactly, unless it starts with '~': then only a part of it
        std::string err;  // likewise
        int status;
        std::string log;  // a line part that the log holds ("" for none to check)
    };
    const std::string bundle = SampleBundlePath();
    // An unknown option and a stray argument print the usage and still end with 0, while known
    // options that do not fit together end with 1.
    const Case kCases[] = {
        {"version", {"--version"}, false, "12.5.12420\n", "", 0, "Start 12.5.12420"},
        {"version as nobody", {"--version"}, true, "12.5.12420\n", "", 0, ""},
        {"product info", {"--product-info"}, false, "QB_CLOUD 12.5.12420\n", "", 0, ""},
        {"a bad option",
         {"--bogus"},
         false,
         "~Usage: mvsetup",
         "mvsetup: Invalid argument --bogus: unknown option\n",
         0,
         ""},
        {"a stray argument",
         {"extra"},
         false,
         "~Usage: mvsetup",
         "mvsetup: Invalid argument extra\n",
         0,
         ""},
        {"a token with a login",
         {"--token", "T", "--login", "u"},
         false,
         "",
         "Options '--login' and '--token' are mutually exclusive.\n",
         1,
         ""},
        {"a proxy port without its host",
         {"--http-proxy-port", "3128"},
         false,
         "",
         "Please specify the HTTP proxy IP/name\n",
         1,
         ""},
        {"a language",
         {"--language", "bg", "--version"},
         false,
         "12.5.12420\n",
         "",
         0,
         "Force language bg."},
        {"a temporary directory that does not exist",
         {"--tmp-dir", "/var/nonexistent", "--auto"},
         false,
         "",
         "Failed to resolve the specified temporary directory '/var/nonexistent'. Error: No "
         "such file or directory\n",
         1,
         ""},
        {"an install by another user than root",
         {"--auto", "--packages-bundle", bundle},
         true,
         "",
         "You should run this program as root\n",
         1,
         ""},
        {"a token without the service's address",
         {"--auto", "--packages-bundle", bundle, "--token", "T"},
         false,
         "~Initializing...Done\n",
         "Please specify the backup service URL.\n",
         1,
         "Trying to determine registration server address from environment"},
        // The missing module list is only logged; the installer object finds no packages.
        {"an install without a bundle",
         {"--auto", "--skip-registration"},
         false,
         "~Initializing...",
         "Cannot find package blkshot26_modules.\n",
         1,
         "Data file blkshot26_modules.lst is not found."},
        {"unattended without an account",
         {"--auto", "--packages-bundle", bundle},
         false,
         "~Initializing...Done\n",
         "Please specify an account under which the agent will be registered in the backup "
         "service.\n",
         1,
         ""},
    };
    // The rows share one machine and run in table order. No row installs anything, which the check
    // after the loop confirms, so an earlier row leaves no product behind that could change a
    // later answer.
    SampleMachine machine;
    machine.Run([&] {
        SampleMachine::Prepare();
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            const RunResult run =
                c.as_nobody ? RunAsNobody(c.args) : RunInstaller(MvsetupPath(), c.args);
            // For example "~Usage: mvsetup" asks for "Usage: mvsetup" anywhere in the output, so
            // the rest of the usage text can change. An empty text means that nothing may be
            // printed.
            if (!c.out.empty() && c.out[0] == '~') {
                EXPECT_TRUE(Holds(run.out, c.out.substr(1))) << run.out;
            } else {
                EXPECT_EQ(run.out, c.out);
            }
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(run.exit_code, c.status);
            if (!c.log.empty()) {
                EXPECT_TRUE(Holds(InstallerLogText(), c.log));
            }
        }
        // Every run opened the log with a blank line and its version; none installed anything.
        const Strings lines = test_support::SplitLines(InstallerLogText());
        // An assertion that ends the body, because the lines below index the first two entries.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(Holds(lines[0], ": "));
        EXPECT_EQ(lines[0].substr(lines[0].size() - 2), ": ");
        // The search starts at position 20 to pass over colons nearer the start of the line. The
        // rest from the colon found must be exactly the version message, with nothing after it.
        EXPECT_EQ(lines[1].substr(lines[1].find(':', 20)), ":Start 12.5.12420");
        EXPECT_TRUE(test_support::InstalledPackages().empty());
    });
}

// A token without an address ends the run with 1 in the table above; here an environment variable
// supplies the address and the install goes through. The log shows where the address came from,
// and the recorded call shows that it reached the registration.
TEST(MvsetupProgramTest, TakesTheServiceAddressFromInjectedData) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    SampleMachine machine;
    machine.Run([&] {
        SampleMachine::Prepare({{"token", "T-42"}});
        // Field 0 of the injected data is the base64 of the address.
        const RunResult install =
            RunInstaller(test_support::QuickMvsetupPath(),
                         {"--auto", "--packages-bundle", SampleBundlePath(), "--token", "T-42"},
                         {{"VELTRAN_INJECTED_DATA", "aHR0cHM6Ly9zZXJ2aWNlLnRlc3Q=~other"}});
        EXPECT_EQ(install.exit_code, 0) << install.err;
        EXPECT_TRUE(Holds(InstallerLogText(),
                          "Using registration server address from injected data: "
                          "<https://service.test>"));
        EXPECT_TRUE(Holds(test_support::ReadFileOrDie(test_support::kStandInCalls),
                          "RegisterAgent register zvs address=https://service.test login= "
                          "token=expected"));
    });
}

TEST(MvsetupProgramTest, ListsTheComponentsOfItsDescription) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    struct Case {
        const char* name;
        std::optional<std::string> description;  // none: the archive has no "install.xml"
        std::string out;
        std::string err;
        int status;
    };
    const Case kCases[] = {
        {"features",
         std::string("<msidb><feature_def name=\"A\"/><feature_def name=\"B\" basefeature=\"1\"/>"
                     "<feature_def name=\"\"/><feature_def name=\"C\" basefeature=\"0\"/>"
                     "<other name=\"D\"/></msidb>"),
         "A\nC\n", "", 0},
        {"no description", std::nullopt, "", "Can not open install.xml\n", 1},
        {"a broken description", std::string("<msidb>\n<feature_def name=\"A\">\n</msidb>"), "",
         "Cannot read install.xml: error in line 3, column 1\n", 1},
        // A binary document whose list of elements ends at once.
        {"no root tag", std::string("BXML\x02\x00\x00", 7), "",
         "Cannot read install.xml: no root tag\n", 1},
    };
    SampleMachine machine;
    machine.Run([&] {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            // The description is read from the archive inside the program, so each row needs a
            // program with an archive of its own. A row without a value leaves the member out,
            // which is another case than an empty file.
            const std::string program = test_support::InstallerWithArchive(
                MvsetupPath(), "/tmp/components",
                BuildZip(test_support::ResourceArchiveMembers({{"install.xml", c.description}})));
            const RunResult run = RunInstaller(program, {"--components-list"});
            EXPECT_EQ(run.out, c.out);
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(run.exit_code, c.status);
        }
    });
}

TEST(MvsetupProgramTest, ListsThePrebuiltModulesOfTheBundle) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    SampleMachine machine;
    machine.IsolateTemporaryAndHome();
    machine.Run([&] {
        const std::string temporary_before = RunProgram("/bin/ls", {"-A", "/var/tmp"}).out;
        test_support::TempDir dir;
        // The padding matters: a zip that holds little more than a short module list is refused as
        // shorter than the header, with a read error. The first line of the list ends in a
        // carriage return and a newline, the second in a newline alone; the output must end both
        // in a newline alone.
        const std::string bundle = dir.WriteFile(
            "bundle.zip",
            BuildZip({{"blkshot26_modules.lst", "3.10.0-862.el7.x86_64\r\n4.18.0-80.el8.x86_64\n"},
                      {"padding", std::string(5000, 'p'), 0}}));
        const RunResult listed =
            RunInstaller(MvsetupPath(), {"--blkshot-list", "--packages-bundle", bundle});
        EXPECT_EQ(listed.out, "3.10.0-862.el7.x86_64\n4.18.0-80.el8.x86_64\n");
        EXPECT_EQ(listed.exit_code, 0) << listed.err;

        // For this option the list is the whole answer, so its absence is an error with status 1,
        // whereas an install logs the same message and goes on.
        const RunResult missing = RunInstaller(MvsetupPath(), {"--blkshot-list"});
        EXPECT_EQ(missing.out, "");
        EXPECT_EQ(missing.err, "Data file blkshot26_modules.lst is not found.\n");
        EXPECT_EQ(missing.exit_code, 1);
        // The copies went with their reading.
        EXPECT_EQ(RunProgram("/bin/ls", {"-A", "/var/tmp"}).out, temporary_before);
    });
}

// Two refusals, each in a machine of its own. In the first an installed product blocks the
// install; the second has no such product, so the run gets as far as rpm. In one shared machine
// the first refusal would hide the second.
TEST(MvsetupProgramTest, RefusesAnIncompatibleProductAndShowsRpmsComplaint) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    // A package of the product whose install rpm refuses.
    test_support::RpmPackage refusing;
    refusing.name = "KeepwellAgent";
    refusing.version = "12.5.12420";
    refusing.release = "9";
    refusing.summary = "KeepwellAgent refused";
    refusing.description = "A package whose install fails.";
    // rpm runs the pre scriptlet before it unpacks a package, and a non-zero exit makes the
    // install of that package fail. The text is written to standard error, yet it is expected in
    // the installer's standard output below.
    refusing.scriptlets = {{"pre", "echo 'the agent refuses to be installed' >&2; exit 1"}};
    test_support::TempDir dir;
    const std::string refused =
        dir.WriteFile("refused.zip", test_support::SampleBundleWith(refusing));

    SampleMachine machine;
    machine.root().AddFake(test_support::kUninstallerPath,
                           "[ \"$1\" = --product-info ] && echo 'QB_ADVANCED 12.5.1'");
    machine.Run([&] {
        SampleMachine::Prepare();
        const RunResult incompatible = RunInstaller(
            MvsetupPath(),
            {"--auto", "--skip-registration", "--packages-bundle", SampleBundlePath()});
        EXPECT_EQ(incompatible.err,
                  "There are Veltran products or components that are incompatible with the one "
                  "that you are going to install. Please uninstall them and restart the "
                  "installation.\n");
        EXPECT_EQ(incompatible.exit_code, 1);
    });
    SampleMachine clean;
    clean.Run([&] {
        SampleMachine::Prepare();
        const RunResult failed = RunInstaller(
            MvsetupPath(), {"--auto", "--skip-registration", "--packages-bundle", refused});
        EXPECT_TRUE(Holds(failed.out, "the agent refuses to be installed")) << failed.out;
        EXPECT_EQ(failed.exit_code, 1);
        // A failed run must not leave this word in the log, whatever status it returns.
        EXPECT_FALSE(Holds(InstallerLogText(), "Finished"));
    });
}

// One file that a user copies onto another machine: only the C library's and the named libraries
// that Debian ships shared only are needed, popt, newt and slang are loaded at run time.
TEST(MvsetupProgramTest, NeedsOnlyTheCLibraryAndTheLibrariesKeptShared) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "skipped: the sanitizer builds link mvsetup with their run-time libraries";
#endif
    const std::set<std::string> kAllowed = {
        // The C library's
        "libc.so.6", "libm.so.6", "libpthread.so.0", "librt.so.1", "libdl.so.2",
        "ld-linux-x86-64.so.2",
        // Kept shared: no static archive of their whole chain in Debian
        "libcurl.so.4", "libssl.so.3", "libcrypto.so.3", "libjsoncpp.so.25"};
    test_support::RunOptions options;
    options.search_path = true;
    const RunResult dynamic = RunProgram("readelf", {"-d", MvsetupPath()}, options);
    ASSERT_EQ(dynamic.exit_code, 0) << dynamic.err;
    int needed = 0;
    for (const std::string& line : test_support::SplitLines(dynamic.out)) {
        if (!Holds(line, "(NEEDED)")) continue;
        ++needed;
        // A line ends like "Shared library: [libm.so.6]"; the text between the brackets, here
        // libm.so.6, is the name to look up.
        const size_t open = line.find('[');
        const std::string library = line.substr(open + 1, line.find(']') - open - 1);
        EXPECT_EQ(kAllowed.count(library), 1u) << library;
    }
    // Without this a listing in which no line was recognised would pass, since the loop would have
    // checked nothing.
    EXPECT_GT(needed, 0);

    // The archive is a section of its own that is not loaded, after linking.
    const RunResult sections = RunProgram("readelf", {"-S", "-W", MvsetupPath()}, options);
    // The option -W keeps each section on one line, so that name and type can be found together.
    // The blanks around .zip stop longer names that contain it from matching.
    std::string zip;
    for (const std::string& line : test_support::SplitLines(sections.out))
        if (Holds(line, " .zip ")) zip = line;
    ASSERT_FALSE(zip.empty()) << sections.out;
    EXPECT_TRUE(Holds(zip, "PROGBITS"));
    // Linked whole: the start-up tables of the object model and the share browser are there.
    const RunResult symbols = RunProgram("nm", {MvsetupPath()}, options);
    // A linker leaves out members of a static library that nothing refers to, so tables that
    // register themselves at start-up can vanish without an error. The names are looked for as
    // parts of the nm output, which also finds them inside mangled C++ names.
    for (const char* symbol :
         {"PorDetailStartupTables", "GetHelperPathTable", "GetThreadCreationHook"})
        EXPECT_TRUE(Holds(symbols.out, symbol)) << symbol;
}

}  // namespace
