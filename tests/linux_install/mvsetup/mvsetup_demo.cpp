// make demo: the built mvsetup installs the sample product, upgrades it to its newer release and
// the installed uninstaller removes it, unattended, in a throw-away root (the host stays as it
// was). Each step's console output and exit status are printed, then what is installed.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "tests/support/process_runner.h"
#include "tests/support/sample_machine.h"
#include "tests/support/text_lines.h"

namespace {

using test_support::RunInstaller;
using test_support::RunResult;
using Strings = std::vector<std::string>;

constexpr char kPassword[] = "demo-account-password";
constexpr char kProxyPassword[] = "demo-proxy-password";

// The command line as shown: the secrets starred, as the installer's log shows them.
std::string Shown(const std::string& program, const Strings& args) {
    std::string line = program;
    // The flag carries over to the next argument: "--password", "abc" is shown as "--password
    // ***", one star for each character. A secret therefore has to be an argument of its own, as
    // in the lists that main passes.
    bool secret = false;
    for (const std::string& arg : args) {
        line += " " + (secret ? std::string(arg.size(), '*') : arg);
        secret = arg == "--password" || arg == "--http-proxy-password";
    }
    return line;
}

void Indented(const char* title, const std::string& text) {
    if (text.empty()) return;
    printf("  %s:\n", title);
    for (const std::string& line : test_support::SplitLines(text)) printf("    %s\n", line.c_str());
}

// RunInstaller returns the collected output, so it appears in two blocks, standard output first,
// whatever the order in which it was written. The heading is flushed before, so that it does not
// wait in the buffer while the program runs.
void Step(const char* title, const std::string& program, const Strings& args) {
    printf("\n== %s\n$ %s\n", title, Shown(program, args).c_str());
    fflush(stdout);
    const RunResult run = RunInstaller(program, args);
    Indented("standard output", run.out);
    Indented("standard error", run.err);
    printf("  exit status %d\n", run.exit_code);
}

std::string RegistryValue(const char16_t* key, const char16_t* name) {
    std::u16string value;
    // A value that cannot be read is shown as (none), so the same line serves before and after the
    // uninstall.
    if (Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, key, name, value).Failed())
        return "(none)";
    // Each 16-bit unit is cut to one char, which keeps ASCII text such as a port number as it is.
    return std::string(value.begin(), value.end());
}

void ShowInstalled() {
    printf("  installed now:\n");
    const Strings packages = test_support::InstalledPackages();
    // Each name brings its own leading blank, which is why the format has none after the colon and
    // the substitute text starts with one.
    std::string names;
    for (const std::string& package : packages) names += " " + package;
    printf("    packages in %s:%s\n", test_support::kPrivateRpmDatabase,
           names.empty() ? " none" : names.c_str());
    // A failing ls is taken to mean that the folder is not there; an empty folder would show
    // nothing after the colon.
    const RunResult files = test_support::RunProgram("/bin/ls", {test_support::kUninstallDir});
    std::string listed;
    for (const std::string& file : test_support::SplitLines(files.out)) listed += " " + file;
    printf("    %s:%s\n", test_support::kUninstallDir,
           files.exit_code == 0 ? listed.c_str() : " not there");
    printf(
        "    registry values of the agent's feature: ZVSHttpPort=%s BackupDataPath=%s "
        "UpgradeTool executable=%s\n",
        RegistryValue(u"Software\\Veltran\\Keepwell\\Settings", u"ZVSHttpPort").c_str(),
        RegistryValue(u"Software\\Veltran\\Keepwell\\Settings", u"BackupDataPath").c_str(),
        RegistryValue(u"Software\\Veltran\\UpgradeTool", u"executable").c_str());
    fflush(stdout);
}

}  // namespace

int main() {
    // An empty text means that the root can be used; otherwise it holds the reason, and the demo
    // ends with 1 before any step.
    const std::string unavailable = test_support::ThrowawayRoot::Unavailable();
    if (!unavailable.empty()) {
        fprintf(stderr, "make demo: the demo runs as root in a throw-away root; %s\n",
                unavailable.c_str());
        return 1;
    }
    printf(
        "The sample product in a throw-away root: the installer's console output of each step "
        "follows the step's end.\n");
    fflush(stdout);
    test_support::SampleMachine machine;
    // The steps build on each other in one machine: the second finds the packages of the first and
    // so upgrades them, and the third runs the uninstaller that the install put in place. Their
    // text comes back in demo.out and is printed after Run returns.
    const RunResult demo = machine.Run([&] {
        test_support::SampleMachine::Prepare({{"password", kPassword}});
        // Takes the bundle alone, so that the first two steps differ in nothing else.
        const auto args = [](const std::string& bundle) {
            return Strings{"--auto",        "--packages-bundle",
                           bundle,          "--login",
                           "demo",          "--password",
                           kPassword,       "--http-proxy-host",
                           "proxy.example", "--http-proxy-port",
                           "3128",          "--http-proxy-login",
                           "demo-proxy",    "--http-proxy-password",
                           kProxyPassword};
        };
        Step("1. Install the sample product unattended, with an account and a proxy",
             test_support::MvsetupPath(), args(test_support::SampleBundlePath()));
        ShowInstalled();
        Step("2. The same with the newer bundle: an upgrade of its packages",
             test_support::MvsetupPath(), args(test_support::NewerBundlePath()));
        ShowInstalled();
        Step("3. Uninstall it with the installed uninstaller", test_support::kUninstallerPath,
             {"--auto"});
        ShowInstalled();
    });
    printf("%s", demo.out.c_str());
    fprintf(stderr, "%s", demo.err.c_str());
    printf("\nThe throw-away root is gone: the host is as it was.\n");
    return demo.exit_code;
}
