// The sample product installed, upgraded and uninstalled by the installer and its installed
// uninstaller, unattended, in the sample product's machine; and the variants of each step.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "tests/support/process_runner.h"
#include "tests/support/sample_machine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildZip;
using test_support::Exists;
using test_support::Holds;
using test_support::InstalledPackages;
using test_support::InstallerLogText;
using test_support::ReadFileOrDie;
using test_support::RunInstaller;
using test_support::RunProgram;
using test_support::RunResult;
using test_support::SampleMachine;
using test_support::StandInCalls;
using Strings = std::vector<std::string>;

constexpr char kPassword[] = "Account-pw-5Xq";
constexpr char kProxyPassword[] = "Proxy-pw-8Lm";
// Must match the scheduler's section down to the last newline: the tests compare root's whole
// crontab with this text before and after the uninstall takes the section out.
constexpr char kCrontabSection[] =
    "# Start of Veltran scheduler section. Please don't edit it manually.\n"
    "0 3 * * * /usr/lib/Veltran/Keepwell/schedmgr run 1\n"
    "# End of Veltran scheduler section.\n";

// Whether `parts` stand in `text` in this order.
::testing::AssertionResult InOrder(const std::string& text, const Strings& parts) {
    size_t at = 0;
    for (const std::string& part : parts) {
        const size_t found = text.find(part, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure()
                   << "'" << part << "' missing after offset " << at << " in:\n"
                   << text;
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

// The registry value, or none when it cannot be read.
std::optional<std::string> RegistryString(const char16_t* key, const char16_t* name) {
    std::u16string value;
    if (Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, key, name, value).Failed())
        return std::nullopt;
    return std::string(value.begin(), value.end());
}

// The recorded calls after the first `count`. A caller takes StandInCalls().size() before a step
// and passes it here afterwards. The clamp keeps the start iterator inside the list: a count
// beyond its end gives an empty result, and 0 gives the whole record.
Strings CallsSince(size_t count) {
    const Strings calls = StandInCalls();
    return Strings(calls.begin() + std::min(count, calls.size()), calls.end());
}

// Takes standard output and leaves the exit code alone: when root has no crontab, crontab reports
// that on standard error, and the result is the same "" as for an empty one.
std::string RootCrontab() {
    test_support::RunOptions options;
    options.search_path = true;
    return RunProgram("crontab", {"-l", "-u", "root"}, options).out;
}

// The "-" makes crontab read the new table from standard input, and it replaces the whole old one,
// so a caller has to pass every line it wants to keep. The ASSERT needs a function returning void
// and leaves just this function; the calling test goes on with the failure recorded.
void SetRootCrontab(const std::string& text) {
    test_support::RunOptions options;
    options.search_path = true;
    options.stdin_text = text;
    const RunResult set = RunProgram("crontab", {"-u", "root", "-"}, options);
    ASSERT_EQ(set.exit_code, 0) << set.err;
}

const Strings kAccount = {"--login", "user", "--password", kPassword};

// `more` takes the place of the default account, it is not added to it. A caller that passes its
// own options and still wants to register must repeat --login and --password, as the first install
// below does.
Strings InstallArgs(const std::string& bundle, const Strings& more = kAccount) {
    Strings args = {"--auto", "--packages-bundle", bundle};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(MvsetupScenarioTest, InstallsUpgradesAndUninstallsTheSampleProduct) {
    // Stands before anything is built, because the steps below install packages, replace root's
    // crontab and delete directories of the system they run in.
    SKIP_WITHOUT_THROWAWAY_ROOT();
    SampleMachine machine;
    // An ASSERT that fails in this lambda returns from the lambda, which skips the remaining
    // steps. That is wanted here, since each step works on what the one before it left: install,
    // upgrade, uninstall.
    machine.Run([&] {
        SampleMachine::Prepare({{"password", kPassword}});
        // A distribution whose rules ask for the cifs mount line, with the folder of that line.
        std::string rules = ReadFileOrDie(std::string(VELTRAN_TEST_SOURCE_DIR) +
                                          "/../linux_install/driver/resources/def_config");
        const size_t deb = rules.find("deb.flags=LV_DEFAULT");
        ASSERT_NE(deb, std::string::npos);
        // 20 is the length of the text searched for, "deb.flags=" and "LV_DEFAULT" with 10
        // characters each. A longer or shorter search text needs the count changed too, or the
        // rest of that line would be damaged.
        rules.replace(deb, 20, "deb.flags=LV_USE_CIFS_MOUNT");
        // A copy of the installer at /tmp/setup that carries the edited def_config in its archive.
        // Both the install and the upgrade run it, so both follow the changed rule.
        const std::string program = test_support::InstallerWithArchive(
            test_support::QuickMvsetupPath(), "/tmp/setup",
            BuildZip(test_support::ResourceArchiveMembers({{"def_config", rules}})));
        ASSERT_EQ(system("mkdir -p /usr/lib/Veltran/system_libs/5.3.0"), 0);
        // The section is put beside a line that is not the scheduler's, so that the check after
        // the uninstall can show that the section goes and the foreign line stays.
        SetRootCrontab("MAILTO=root\n" + std::string(kCrontabSection));

        // The first install, with an account and a proxy.
        const RunResult install = RunInstaller(
            program, InstallArgs(test_support::SampleBundlePath(),
                                 {"--login", "user", "--password", kPassword, "--http-proxy-host",
                                  "proxy.test", "--http-proxy-port", "3128", "--http-proxy-login",
                                  "proxy-user", "--http-proxy-password", kProxyPassword}));
        EXPECT_EQ(install.exit_code, 0) << install.err;
        EXPECT_EQ(install.err, "");
        EXPECT_TRUE(InOrder(
            install.out,
            {"Initializing...Done\n", "Stopping Veltran services...Done\n",
             "Installing Backup Agent Packages\n", "blkshot26_modules-0.7.120-1\n",
             "dkms-2.2.0.3-99\n", "KeepwellAgent-12.5.12420-1\n", "Compiling Kernel Module\n",
             "Upgrading\n", "Starting Veltran services...Done\n",
             "Congratulations!\nBackup Agent has been successfully "
             "installed on the system.\n"}));
        const Strings log = test_support::SplitLines(InstallerLogText());
        // The size is unsigned, so with fewer than two lines `log.size() - 2` would wrap round to
        // a huge index. The ASSERT stops before that.
        ASSERT_GE(log.size(), 2u);
        // The "Finished" entry is the last line but one of the log. It carries the version and the
        // status word, here with every bit set, which means that no step cleared its bit.
        EXPECT_TRUE(Holds(log[log.size() - 2], ":Finished 12.5.12420 st=0xFFFFFFFF")) << log.back();
        // The expected order is byte order, with the capital K before the small b and d. A package
        // added to the sample has to be put in its place in that order.
        EXPECT_EQ(InstalledPackages(), (Strings{"KeepwellAgent-12.5.12420",
                                                "blkshot26_modules-0.7.120", "dkms-2.2.0.3"}));
        // The whole listing is compared, so an extra file in the uninstall directory fails as well
        // as a missing one. In byte order "-" comes before ".", hence uninstall-bin before
        // uninstall.xml.
        EXPECT_EQ(
            test_support::SplitLines(RunProgram("/bin/ls", {test_support::kUninstallDir}).out),
            (Strings{"def_config", "libnewt.so", "libpopt.so", "libslang.so", "macros", "rpmrc",
                     "uninstall", "uninstall-bin", "uninstall.xml"}));
        struct stat key;
        ASSERT_EQ(stat("/etc/pki/rpm-gpg/RPM-GPG-KEY-Veltran", &key), 0);
        // The mask keeps the permission bits together with setuid, setgid and sticky, and drops
        // the file type that st_mode also holds.
        EXPECT_EQ(key.st_mode & 07777, 0644u);
        EXPECT_EQ(RunProgram("/usr/bin/getent", {"group", "veltran"}).exit_code, 0);
        EXPECT_EQ(RegistryString(u"Software\\Veltran\\Keepwell\\Settings", u"ZVSHttpPort"), "9877");
        EXPECT_EQ(RegistryString(u"Software\\Veltran\\UpgradeTool", u"executable"),
                  "/usr/lib/Veltran/Keepwell/UpgradeTool/UpgradeTool");
        EXPECT_EQ(RegistryString(u"Software\\Veltran\\Global\\HttpProxy", u"Host"), "proxy.test");
        EXPECT_EQ(RegistryString(u"Software\\Veltran\\Global\\HttpProxy", u"Login"), "proxy-user");
        EXPECT_EQ(RegistryString(u"SOFTWARE\\Veltran\\Global", u"language"), "en");
        // The full record since the machine was prepared. Each service is started and then asked
        // for its status before the next one, and the registration comes after all three.
        EXPECT_EQ(CallsSince(0),
                  (Strings{"UpgradeTool --workflow=zvs", "veltran_rsm start", "veltran_rsm status",
                           "veltran_zvs start", "veltran_zvs status", "veltran_agent start",
                           "veltran_agent status",
                           "RegisterAgent register zvs address=https://cloud.veltran.com "
                           "login=user password=expected"}));

        // The newer release over it: the services stop first, the newer packages replace the
        // installed ones, the record follows them.
        const size_t calls = StandInCalls().size();
        const RunResult upgrade =
            RunInstaller(program, InstallArgs(test_support::NewerBundlePath()));
        EXPECT_EQ(upgrade.exit_code, 0) << upgrade.err;
        // The agent and the module package move from .12420 to .12421 and from 0.7.120 to 0.7.121.
        // dkms has the same version in both lists and must appear once.
        EXPECT_EQ(InstalledPackages(), (Strings{"KeepwellAgent-12.5.12421",
                                                "blkshot26_modules-0.7.121", "dkms-2.2.0.3"}));
        // uninstall.xml has to name the new version and must have lost the old one: a record that
        // merely gained an entry would pass the first two checks and fail the third.
        const std::string record =
            ReadFileOrDie(std::string(test_support::kUninstallDir) + "/uninstall.xml");
        EXPECT_TRUE(Holds(record, "\"KeepwellAgent\"")) << record;
        EXPECT_TRUE(Holds(record, "\"12.5.12421\"")) << record;
        EXPECT_FALSE(Holds(record, "\"12.5.12420\"")) << record;
        const Strings upgrade_calls = CallsSince(calls);
        // Guards the `begin() + 3` below, which would run past the end of a shorter list. The
        // calls after the first three are left open.
        ASSERT_GE(upgrade_calls.size(), 3u);
        EXPECT_EQ(Strings(upgrade_calls.begin(), upgrade_calls.begin() + 3),
                  (Strings{"veltran_rsm stop", "veltran_zvs stop", "veltran_agent stop"}));
        // The whole file is compared after two runs with the cifs rule, so a second copy of the
        // line added by the upgrade would fail here.
        EXPECT_EQ(ReadFileOrDie("/usr/lib/Veltran/system_libs/5.3.0/config"), "export NOSMBFS=1\n");

        // The installed uninstaller removes the product and, with it the last of the maker's,
        // the maker's directories and the scheduler's crontab section; the configuration stays.
        const size_t before_uninstall = StandInCalls().size();
        // The installed program is run, not the installer, so this also shows that the upgrade
        // left a working uninstaller behind.
        const RunResult uninstall = RunInstaller(test_support::kUninstallerPath, {"--auto"});
        EXPECT_EQ(uninstall.exit_code, 0) << uninstall.err;
        EXPECT_TRUE(
            InOrder(uninstall.out,
                    {"Please wait while uninstalling Backup Agent from the system...", "Done\n",
                     "Backup Agent has been successfully removed from the system.\n\n"}));
        EXPECT_TRUE(
            InOrder(InstallerLogText(), {"Launched 'rm -rf /root/.Veltran', exit status 0",
                                         "Launched 'rm -rf /usr/lib/Veltran', exit status 0",
                                         "Launched 'rm -rf /var/lib/Veltran', exit status 0",
                                         "Launched 'rm -rf /var/log/Veltran', exit status 0",
                                         "Launched 'rm -rf /var/run/Veltran', exit status 0"}));
        // The uninstall was started without --purge, so no removal of the configuration directory
        // may be logged. The test further down runs the --purge case.
        EXPECT_FALSE(Holds(InstallerLogText(), "rm -rf /etc/Veltran"));
        // An exact list as well. The unregister call has an empty address and login because the
        // uninstaller was given no account, and the product's tools run before the two services
        // stop.
        EXPECT_EQ(CallsSince(before_uninstall),
                  (Strings{"morvalintcmd --list", "post_mount.py --purge",
                           "RegisterAgent unregister zvs address= login=", "veltran_rsm stop",
                           "veltran_zvs stop"}));
        EXPECT_TRUE(InstalledPackages().empty());
        EXPECT_FALSE(Exists("/usr/lib/Veltran"));
        EXPECT_TRUE(Exists("/etc/Veltran"));
        // The product's registry values are gone even though /etc/Veltran itself stays.
        EXPECT_EQ(RegistryString(u"Software\\Veltran\\Keepwell\\Settings", u"ZVSHttpPort"),
                  std::nullopt);
        EXPECT_EQ(RegistryString(u"Software\\Veltran\\UpgradeTool", u"executable"), std::nullopt);
        EXPECT_EQ(RootCrontab(), "MAILTO=root\n");
    });
}

// A failed service and skipped services: what the status word, the summary and --strict make
// of them.
TEST(MvsetupScenarioTest, TheStatusWordRecordsThePostInstallSteps) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    struct Case {
        const char* name;
        Strings more;
        std::string zvs_status;  // the stand-in's "status" answer ("" for 0)
        int status;
        std::string word;
        Strings calls;
        std::string summary;
    };
    // The full start sequence is expected also when veltran_zvs reports a failure: veltran_agent
    // is still started after it, and the registration still follows.
    const Strings kStarted = {"UpgradeTool --workflow=zvs", "veltran_rsm start",
                              "veltran_rsm status",         "veltran_zvs start",
                              "veltran_zvs status",         "veltran_agent start",
                              "veltran_agent status"};
    Strings registered = kStarted;
    registered.push_back(
        "RegisterAgent register zvs address=https://cloud.veltran.com login=user "
        "password=expected");
    // The failed start clears one bit of the word: 0xFFFFFFFF - 0x8 = 0xFFFFFFF7. --strict changes
    // the exit code from 0 to 1 and leaves the word and the calls alone. A skipped start leaves
    // all bits set: the third case has the failing status "3" too, but nobody asks for it. The
    // last case shows that --skip-svc-start leaves out the registration even with an account
    // given.
    const Case kCases[] = {
        {"zvs does not run", kAccount, "3", 0, "st=0xFFFFFFF7", registered,
         "Installation of the Backup Agent packages has finished.\nThe following problems "
         "occurred:\n- failed to start service 'veltran_zvs'.\nSee 'HOWTO.INSTALL' for further "
         "instructions.\n"},
        {"zvs does not run, strictly",
         {"--strict", "--login", "user", "--password", kPassword},
         "3",
         1,
         "st=0xFFFFFFF7",
         registered,
         "- failed to start service 'veltran_zvs'."},
        {"services skipped",
         {"--skip-svc-start", "--skip-registration"},
         "3",
         0,
         "st=0xFFFFFFFF",
         {"UpgradeTool --workflow=zvs"},
         "Congratulations!"},
        {"services skipped, with an account",
         {"--skip-svc-start", "--login", "user", "--password", kPassword},
         "",
         0,
         "st=0xFFFFFFFF",
         {"UpgradeTool --workflow=zvs"},
         "Congratulations!"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, because the packages, the log and the call record must
        // start empty: StandInCalls() is compared in full below.
        SampleMachine machine;
        machine.Run([&] {
            SampleMachine::Prepare({{"password", kPassword}});
            if (!c.zvs_status.empty())
                test_support::WriteStandInControl("veltran_zvs.status", c.zvs_status);
            const RunResult install =
                RunInstaller(test_support::QuickMvsetupPath(),
                             InstallArgs(test_support::SampleBundlePath(), c.more));
            EXPECT_EQ(install.exit_code, c.status) << install.err;
            EXPECT_TRUE(Holds(install.out, c.summary)) << install.out;
            EXPECT_TRUE(Holds(InstallerLogText(), c.word));
            EXPECT_EQ(StandInCalls(), c.calls);
        });
    }
}

// What an uninstall leaves: the configuration unless purged, everything of the maker while
// another of its products is installed; and the protected backup partition, deleted unasked.
TEST(MvsetupScenarioTest, TheUninstallRemovesWhatTheLastProductLeaves) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    // The members from `setup` on have defaults, so most cases end their list early. The cases are
    // filled by position: a new member belongs at the end, with a default, or the values of the
    // existing cases shift.
    struct Case {
        const char* name;
        Strings args;
        std::map<std::string, std::string> env;
        std::string harbrix;  // the stand-in partition's state ("" for none)
        bool other_product;
        Strings out;      // in this order
        Strings log;      // in this order
        Strings missing;  // log line parts that must not be there
        bool configuration_kept;
        // Decides three checks below: whether /usr/lib/Veltran exists, whether the crontab section
        // is still there and whether the ZVSHttpPort value can be read.
        bool maker_kept;
        std::string setup = "";  // bash commands run before the uninstall
        // Paths that a wrongly split command would hit. Without quotes, "rm -rf /home/a
        // b/.Veltran" has two operands and deletes /home/a with everything in it, so
        // /home/a/.Veltran must survive. In the case with ";" an unquoted line would delete
        // /home/x and create /tmp/hit.
        Strings kept = {};       // paths that are still there afterwards
        Strings gone = {};       // paths that are not
        bool rsm_unit = false;   // a unit file of "veltran_rsm" that no package owns
    };
    // The logged exit status is the raw wait status, which holds the exit code in its second byte:
    // 256 is 1 * 256, an exit code of 1 from the partition tool. The uninstaller itself still ends
    // with 0 in that case. With another product installed, --purge has no effect on the
    // configuration: no "rm -rf" is logged at all.
    const Case kCases[] = {
        // "veltran_rsm" is started again once its package is gone, here through systemd.
        {"purge",
         {"--auto", "--purge"},
         {},
         "",
         false,
         {"Please wait while uninstalling Backup Agent from the system..."},
         {"Purge mode selected, configuration files will be erased",
          "Launched 'rm -rf /var/run/Veltran', exit status 0",
          "Launched 'rm -rf /etc/Veltran', exit status 0",
          "Launched 'systemctl start veltran_rsm > /dev/null 2>&1', exit status 0"},
         {},
         false,
         false,
         "",
         {},
         {},
         true},
        {"a protected partition",
         {"--auto"},
         {},
         "present",
         false,
         {"Harbrix has been successfully deleted.\n",
          "Please wait while uninstalling Backup Agent from the system..."},
         {"Launched '/usr/sbin/morvalintcmd --qsz_delete > /dev/null 2>&1', exit status 0"},
         {},
         true,
         false},
        {"an active protected partition",
         {"--auto"},
         {},
         "active",
         false,
         {"Harbrix has not been deleted, because it is an active partition. Before uninstalling "
          "the program, try to delete Harbrix manually.\n"},
         {"Launched '/usr/sbin/morvalintcmd --qsz_delete > /dev/null 2>&1', exit status 256"},
         {},
         true,
         false},
        {"another product of the maker",
         {"--auto", "--purge"},
         {},
         "",
         true,
         {"Backup Agent has been successfully removed from the system."},
         {},
         {"rm -rf"},
         true,
         true},
        {"no home directory",
         {"--auto"},
         {{"HOME", ""}},
         "",
         false,
         {},
         {"Launched 'rm -rf /.Veltran', exit status 0",
          "Launched 'rm -rf /usr/lib/Veltran', exit status 0"},
         {},
         true,
         false},
        // The home directory reaches rm as one word: the directory of its own goes, nothing else.
        {"a home with a blank",
         {"--auto"},
         {{"HOME", "/home/a b"}},
         "",
         false,
         {},
         {"Launched 'rm -rf '/home/a b/.Veltran'', exit status 0"},
         {},
         true,
         false,
         "mkdir -p '/home/a b/.Veltran' /home/a/.Veltran",
         {"/home/a/.Veltran"},
         {"/home/a b/.Veltran"}},
        {"a home with a command",
         {"--auto"},
         {{"HOME", "/home/x;mkdir -p /tmp/hit"}},
         "",
         false,
         {},
         {"Launched 'rm -rf '/home/x;mkdir -p /tmp/hit/.Veltran'', exit status 0"},
         {},
         true,
         false,
         "mkdir -p '/home/x;mkdir -p /tmp/hit/.Veltran' /home/x",
         {"/home/x"},
         {"/home/x;mkdir -p /tmp/hit/.Veltran", "/tmp/hit"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SampleMachine machine;
        // In place before Run, so the fake records the calls of the install as well as those of
        // the uninstall. It is read after Run returns.
        machine.root().AddFake("/usr/bin/systemctl");
        machine.Run([&] {
            SampleMachine::Prepare({{"password", kPassword}});
            const RunResult install = RunInstaller(test_support::QuickMvsetupPath(),
                                                   InstallArgs(test_support::SampleBundlePath()));
            // The uninstaller run below is a file that this install puts in place, so nothing
            // after a failed install would mean anything.
            ASSERT_EQ(install.exit_code, 0) << install.err;
            // The section alone this time, so that its removal leaves an empty crontab and
            // RootCrontab() gives "".
            SetRootCrontab(kCrontabSection);
            // Created after the install, so the file belongs to no package and is still there when
            // the packages have been removed.
            if (c.rsm_unit) {
                ASSERT_EQ(system("mkdir -p /etc/systemd/system && "
                                 ": > /etc/systemd/system/veltran_rsm.service"),
                          0);
            }
            // What marks the other product is an executable uninstall program in its own directory
            // beside Keepwell.
            if (c.other_product) {
                ASSERT_EQ(
                    system("mkdir -p /usr/lib/Veltran/Other/uninstall && "
                           "printf '#!/bin/sh\\n' > /usr/lib/Veltran/Other/uninstall/uninstall && "
                           "chmod 755 /usr/lib/Veltran/Other/uninstall/uninstall"),
                    0);
            }
            if (!c.harbrix.empty()) test_support::WriteStandInControl("harbrix", c.harbrix);
            if (!c.setup.empty()) {
                // Run through bash because the commands quote names with a blank or a semicolon.
                // The ASSERT makes sure that the paths checked later were really created.
                ASSERT_EQ(RunProgram("/bin/bash", {"-c", "cd / && " + c.setup}).exit_code, 0);
            }
            std::map<std::string, std::string> env = c.env;
            // HOME has three forms: no entry in the case means /root, an empty entry means that
            // HOME is not set at all, and another value is passed as it is. The count is tested
            // first because operator[] would insert a missing key; it also needs a map that is not
            // const, hence the copy.
            const bool no_home = env.count("HOME") != 0 && env["HOME"].empty();
            test_support::RunOptions options;
            // The environment is cleared so that the HOME of the test's own process cannot leak
            // into the case that must have none. PATH has to be given again, and LANG=C keeps
            // messages untranslated.
            options.clear_env = true;
            options.set_env = {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}, {"LANG", "C"}};
            if (!no_home) options.set_env["HOME"] = env.count("HOME") ? env["HOME"] : "/root";
            options.working_dir = "/";
            const RunResult uninstall = RunProgram(test_support::kUninstallerPath, c.args, options);
            EXPECT_EQ(uninstall.exit_code, 0) << uninstall.err;
            EXPECT_TRUE(InOrder(uninstall.out, c.out));
            const std::string log = InstallerLogText();
            EXPECT_TRUE(InOrder(log, c.log));
            for (const std::string& part : c.missing) EXPECT_FALSE(Holds(log, part)) << part;
            EXPECT_EQ(Exists("/etc/Veltran"), c.configuration_kept);
            EXPECT_EQ(Exists("/usr/lib/Veltran"), c.maker_kept);
            EXPECT_EQ(RootCrontab(), c.maker_kept ? kCrontabSection : "");
            // The feature's values stay while another product of the maker is installed.
            EXPECT_EQ(RegistryString(u"Software\\Veltran\\Keepwell\\Settings", u"ZVSHttpPort"),
                      c.maker_kept ? std::optional<std::string>("9877") : std::nullopt);
            for (const std::string& path : c.kept) EXPECT_TRUE(Exists(path)) << path;
            for (const std::string& path : c.gone) EXPECT_FALSE(Exists(path)) << path;
            // The agent's packages go in every case.
            EXPECT_TRUE(InstalledPackages().empty() || c.maker_kept);
        });
        // The first element is the program's path, then its arguments. Cases without the unit file
        // expect no call at all, so neither their install nor their uninstall may go through
        // systemctl.
        const std::vector<Strings> kRestarted = {{"/usr/bin/systemctl", "start", "veltran_rsm"},
                                                 {"/usr/bin/systemctl", "status", "veltran_rsm"}};
        EXPECT_EQ(machine.root().FakeCalls("/usr/bin/systemctl"),
                  c.rsm_unit ? kRestarted : std::vector<Strings>{});
    }
}

// A bundle whose module list names the running kernel: no prerequisites to check.
TEST(MvsetupScenarioTest, APrebuiltModuleForTheKernelSkipsThePrerequisites) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    // Asked at run time, since the bundle has to name whichever kernel the test runs on.
    // SplitLines drops the newline that would otherwise end up in the expected log line.
    const std::string release = test_support::SplitLines(RunProgram("/bin/uname", {"-r"}).out)[0];
    std::vector<test_support::ZipMember> members = test_support::SampleBundleMembers();
    // The running kernel is put on the second line, so the installer has to look past the first
    // entry of the list to find it.
    for (test_support::ZipMember& member : members)
        if (member.name == "blkshot26_modules.lst")
            member.data = "3.10.0-862.el7.x86_64\n" + release + "\n";
    // Declared outside the loop, so the bundle file lives as long as both machines that install
    // from it.
    test_support::TempDir dir;
    const std::string bundle = dir.WriteFile("prebuilt.zip", BuildZip(members));
    struct Case {
        const char* name;
        Strings more;
        std::string line;
    };
    // The two texts cannot be mistaken for each other: after "prerequisites check" the first goes
    // on with a full stop, the second with a comma.
    const Case kCases[] = {
        {"checks skipped",
         {},
         "Binary blkshot found for kernel " + release + ". Skipping prerequisites check."},
        {"weak modules no longer forced",
         {"--force-weak-blkshot"},
         "Binary blkshot found for kernel " + release +
             ". Skipping prerequisites check, resetting force_weak_blkshot"},
    };
    // realpath follows the links from /usr/bin/gcc to the real file, and the fake takes that
    // file's place, so a call by another name that leads there is recorded too. PATH_MAX is the
    // buffer size that realpath requires.
    char compiler[PATH_MAX];
    ASSERT_NE(realpath("/usr/bin/gcc", compiler), nullptr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SampleMachine machine;
        // A compiler that records whether it was asked to build the test module.
        machine.root().AddFake(compiler);
        machine.Run([&] {
            SampleMachine::Prepare();
            // Not built by InstallArgs, whose default would add an account; this test has none and
            // skips the registration.
            Strings args = {"--auto", "--skip-registration", "--packages-bundle", bundle};
            args.insert(args.end(), c.more.begin(), c.more.end());
            const RunResult install = RunInstaller(test_support::QuickMvsetupPath(), args);
            EXPECT_EQ(install.exit_code, 0) << install.err;
            EXPECT_TRUE(Holds(InstallerLogText(), c.line));
            // The module comes through dkms, not through weak-modules.
            EXPECT_TRUE(Holds(install.out, "Compiling Kernel Module")) << install.out;
            EXPECT_FALSE(Holds(InstallerLogText(), "Force weak modules specified"));
        });
        EXPECT_TRUE(machine.root().FakeCalls(compiler).empty());
    }
}

// Started under the name of the agent's automatic update, the installer runs unattended and
// leaves the service manager's group of its caller.
TEST(MvsetupScenarioTest, TheAutoUpdateNameRunsUnattended) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    SampleMachine machine;
    // The service manager's group file of this run only.
    machine.root().Tmpfs("/sys/fs/cgroup", 0755);
    machine.Run([&] {
        SampleMachine::Prepare();
        // Has to happen inside Run, on the tmpfs mounted for this machine. The tasks file starts
        // empty, so whatever it holds later was written by the installer.
        ASSERT_EQ(system("mkdir -p /sys/fs/cgroup/systemd /tmp/update && "
                         ": > /sys/fs/cgroup/systemd/tasks"),
                  0);
        // The second name merely begins with the first. It checks that the installer compares the
        // whole name and not a prefix.
        for (const char* name : {"linux_agent.inst", "linux_agent.inst2"})
            ASSERT_EQ(symlink(test_support::QuickMvsetupPath().c_str(),
                              (std::string("/tmp/update/") + name).c_str()),
                      0);
        // No --auto is given here: the unattended mode must come from the name alone.
        const RunResult update = RunInstaller(
            "/tmp/update/linux_agent.inst",
            {"--skip-registration", "--packages-bundle", test_support::SampleBundlePath()});
        EXPECT_EQ(update.exit_code, 0) << update.err;
        EXPECT_TRUE(Holds(update.out, "Initializing...Done\n")) << update.out;
        const std::string log = InstallerLogText();
        EXPECT_TRUE(
            InOrder(log, {"Forcing auto-update mode because of installer name "
                          "\"linux_agent.inst\".",
                          "Detaching from cgroup for auto-update.", "Unattended install mode."}));
        const std::string tasks = ReadFileOrDie("/sys/fs/cgroup/systemd/tasks");
        // Needed beside the digit check, because find_first_not_of gives npos for an empty string
        // too. In version 1 of cgroups a process is moved by writing its id to a tasks file; on
        // the tmpfs this is a plain file, so the written number can be read back.
        EXPECT_FALSE(tasks.empty());
        EXPECT_EQ(tasks.find_first_not_of("0123456789"), std::string::npos) << tasks;

        const RunResult other = RunInstaller("/tmp/update/linux_agent.inst2", {"--version"});
        EXPECT_EQ(other.out, "12.5.12420\n");
        // The one occurrence comes from the first run. A second one would mean that the longer
        // name had switched the mode on as well.
        EXPECT_EQ(test_support::CountOccurrences(InstallerLogText(), "Forcing auto-update mode"),
                  1u);
    });
}

// The installed uninstaller ("-u") copies no library out of its archive: popt comes from its own
// directory, also where the system has none and the home directory takes no copy.
TEST(MvsetupScenarioTest, OnlyDashUTakesTheLibrariesOfTheUninstallDirectory) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    test_support::TempDir dir;
    // A bind mount over a file needs a file as its source, so an empty one is prepared before the
    // machine runs.
    const std::string empty = dir.WriteFile("empty", "");
    SampleMachine machine;
    machine.Run([&] {
        SampleMachine::Prepare();
        const RunResult install = RunInstaller(
            test_support::QuickMvsetupPath(), {"--auto", "--skip-registration", "--packages-bundle",
                                               test_support::SampleBundlePath()});
        ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
        // The system's popt hidden once the packages are in (rpm itself needs it).
        ASSERT_EQ(mount(empty.c_str(), "/usr/lib/x86_64-linux-gnu/libpopt.so.0.0.2", nullptr,
                        MS_BIND, nullptr),
                  0);
        const std::string copy = std::string(test_support::kUninstallDir) + "/uninstall-bin";
        struct Case {
            const char* arg;
            bool from_uninstall_dir;
        };
        // "-ux" begins like "-u" and "--uninstall" sounds like it, but neither may select the
        // uninstall directory. All three runs pass --version, which in the case that starts just
        // prints the version, so they can share one installed product.
        for (const Case& c : {Case{"-u", true}, Case{"-ux", false}, Case{"--uninstall", false}}) {
            SCOPED_TRACE(c.arg);
            // No home to copy into.
            const RunResult run = RunInstaller(copy, {c.arg, "--version"}, {{"HOME", "/proc"}});
            if (c.from_uninstall_dir) {
                EXPECT_EQ(run.out, "12.5.12420\n");
                EXPECT_EQ(run.exit_code, 0) << run.err;
            } else {
                // Without popt the program cannot start properly, and a nonzero exit code is all
                // that is asked for.
                EXPECT_NE(run.exit_code, 0) << run.out;
            }
        }
        // The uninstaller's own copies stay where they are.
        EXPECT_TRUE(Exists(std::string(test_support::kUninstallDir) + "/libpopt.so"));
        EXPECT_TRUE(Exists(std::string(test_support::kUninstallDir) + "/libnewt.so"));
    });
}

}  // namespace
