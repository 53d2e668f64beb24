// The installer object's install and uninstall of a bundle of 20 tiny RPMs on a private
// database, beside a shell script that runs the same command lines (queries, checks, installs,
// removals) one after another. Goal: a ratio of at most 1.3 (the engine's own cost over rpm's).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "bench/rpm_database_count.h"
#include "core/linex/shell_quote.h"
#include "linux_install/engine/custom_file.h"
#include "linux_install/engine/install_method_detail.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer.h"
#include "linux_install/engine/installer_detail.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "tools/rpmbuild/rpm_build.h"

namespace {

constexpr int kPackages = 20;

}  // namespace

int main() {
    const std::string dir = bench::MakeRpmBenchFolder("installer-bench");
    std::filesystem::create_directories(dir + "/tmp");
    test_support::FakeDriverScope driver;

    // vt-bench-0 is the feature; each package needs the next one.
    std::vector<test_support::ZipMember> members;
    for (int i = 0; i < kPackages; ++i) {
        rpmbuild::RpmPackage rpm = bench::BenchRpm(i, "A package of the installer benchmark.");
        if (i + 1 < kPackages) rpm.requirements = {"vt-bench-" + std::to_string(i + 1)};
        std::ifstream file(rpmbuild::BuildRpm(rpm, dir, dir + "/rpms"), std::ios::binary);
        members.emplace_back(rpmbuild::RpmFileName(rpm),
                             std::string(std::istreambuf_iterator<char>(file), {}), 0);
    }
    const std::string bundle = dir + "/bundle.zip";
    std::ofstream(bundle, std::ios::binary) << test_support::BuildZip(members);
    bench::Require(test_support::UseResourceArchive(test_support::BuildZip(
                       {test_support::ZipMember("install.xml",
                                                "<msidb><product_short>Bench</product_short>"
                                                "<feature_def name=\"vt-bench-0\"/></msidb>")})),
                   "the resource archive");

    const std::string tmp_dir = dir + "/tmp";
    Options::tmpDir = tmp_dir.c_str();
    Options::packagesBundle = bundle.c_str();
    Engine::detail::SetSystemRootForTesting(dir + "/root");
    Engine::detail::RpmMethodSettings settings;
    settings.private_dir = dir + "/ours";
    settings.product_dir = dir + "/product";
    settings.passwd_file = dir + "/passwd";
    Engine::detail::SetRpmMethodSettingsForTesting(&settings);
    const std::string ours_db = settings.private_dir + "/.rpmdb";

    auto through_installer = [&] {
        {
            Installer installer(false);
            installer.SelectComponents("vt-bench-0");
            installer.AddSelectedFeatures();
            installer.GetTransaction().CheckDependencies();
            installer.GetTransaction().AddCustomFile(
                std::make_unique<CustomFile>(installer.GetUninstallDir(), u"uninstall.xml"));
            installer.ExecuteTransaction();
        }
        bench::Require(bench::CountInstalledRpms(ours_db) == kPackages, "the installer's installs");
        Options::packagesBundle = nullptr;
        Installer(true).ExecuteTransaction();
        Options::packagesBundle = bundle.c_str();
    };
    through_installer();  // the one-time detection of how rpm is used
    // One round with an rpm first on PATH that logs each command line, shell-quoted, and runs
    // rpm: the queries of the package files run through rpm too.
    const std::string wrapper_dir = dir + "/wrapper";
    const std::string log = dir + "/rpm-calls";
    std::filesystem::create_directories(wrapper_dir);
    std::ofstream(wrapper_dir + "/rpm")
        << "#!/bin/bash\n{ printf 'rpm'; printf ' %q' \"$@\"; echo; } >> "
        << LinuxEx::ShellQuote(log) << "\nexec /usr/bin/rpm \"$@\"\n";
    std::filesystem::permissions(wrapper_dir + "/rpm", std::filesystem::perms::owner_all);
    const std::string path = getenv("PATH");
    setenv("PATH", (wrapper_dir + ":" + path).c_str(), 1);
    through_installer();
    setenv("PATH", path.c_str(), 1);
    bench::Require(bench::CountInstalledRpms(ours_db) == 0, "the installer's removals");
    std::vector<std::string> commands;
    std::ifstream calls(log);
    for (std::string line; std::getline(calls, line);) commands.push_back(line);

    // The same command lines on a database of the script's own.
    const std::string peer_db = dir + "/peer/.rpmdb";
    std::ofstream script(dir + "/peer.sh");
    for (std::string line : commands) {
        for (size_t at; (at = line.find(ours_db)) != std::string::npos;)
            line.replace(at, ours_db.size(), peer_db);
        script << line << " >/dev/null 2>>" << LinuxEx::ShellQuote(dir + "/peer.err") << "\n";
    }
    script << "[ \"$(rpm -qa --dbpath " << peer_db << " | wc -l)\" = 0 ]\n";
    script.close();
    const std::string peer_command = "bash " + LinuxEx::ShellQuote(dir + "/peer.sh");
    auto through_script = [&] { bench::Require(system(peer_command.c_str()) == 0, "peer.sh"); };

    const bench::Comparison result = bench::Compare(through_installer, through_script);
    bench::PrintRow("install+uninstall a 20-RPM bundle", "Installer", "rpm from bash", result, 1.3);
    std::printf("(%zu command lines)\n", commands.size());
    Engine::detail::ResetInstallerForTesting();
    std::filesystem::remove_all(dir);
    return 0;
}
