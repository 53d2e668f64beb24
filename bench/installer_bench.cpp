// The installer object's install and uninstall of a bundle of 20 tiny RPMs on a private
// database, beside two shell scripts on the unzipped bundle and a database of their own: one
// runs the same command lines (queries, checks, installs, removals) one after another (goal: a
// ratio of at most 1.2, the engine's own cost over rpm's), the other only the installs and the
// removals, the rpm work no installer of this design avoids (goal: at most 1.5). Each side is
// checked to install and then remove every package.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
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
                                                "<feature_def name=\"vt-bench-0\"/></msidb>"),
                        test_support::ZipMember("resource.xml",
                                                "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                                "<resource><string name=\"brand_name\">Veltran"
                                                "</string></resource>\n")})),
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

    // The peers work on the bundle's files in a folder of their own, where the installer's
    // per-run folder of extracted files stood, and on a database of their own.
    const std::string peer_rpms = dir + "/peer-rpms";
    std::filesystem::create_directories(peer_rpms);
    for (const test_support::ZipMember& member : members)
        std::ofstream(peer_rpms + "/" + member.name, std::ios::binary) << member.data;
    std::string run_rpms;
    for (const std::string& line : commands) {
        const size_t at = line.find(tmp_dir + "/RPMS.");
        if (at != std::string::npos) run_rpms = line.substr(at, tmp_dir.size() + 12);
    }
    bench::Require(!run_rpms.empty(), "the installer's folder of package files");
    const std::string peer_db = dir + "/peer/.rpmdb";
    const auto replaced = [&](std::string line) {
        for (const auto& [from, to] : {std::pair{ours_db, peer_db}, std::pair{run_rpms, peer_rpms}})
            for (size_t at; (at = line.find(from)) != std::string::npos;)
                line.replace(at, from.size(), to);
        return line;
    };
    const auto is_change = [](const std::string& line) {
        return line.compare(0, 7, "rpm -U ") == 0 || line.compare(0, 7, "rpm -e ") == 0;
    };
    // Every install and removal must succeed, and all packages be installed in between, as the
    // installer's side checks with one count; the removals are checked after the rounds.
    const std::string own_check = "rpm -qa --dbpath " + ours_db;
    const auto write_script = [&](const std::string& path, bool changes_only) {
        std::ofstream script(path);
        bool removing = false;
        for (const std::string& line : commands) {
            if (line == own_check || (changes_only && !is_change(line))) continue;
            if (!removing && line.compare(0, 7, "rpm -e ") == 0) {
                script << "[ \"$(rpm -qa --dbpath " << peer_db << " | wc -l)\" = " << kPackages
                       << " ] || exit 1\n";
                removing = true;
            }
            script << replaced(line) << " >/dev/null 2>>" << LinuxEx::ShellQuote(dir + "/peer.err")
                   << (is_change(line) ? " || exit 1" : "") << "\n";
        }
    };
    write_script(dir + "/peer.sh", false);
    write_script(dir + "/changes.sh", true);
    const auto script_side = [&](const std::string& name) {
        const std::string command = "bash " + LinuxEx::ShellQuote(dir + "/" + name);
        return [command, name] { bench::Require(system(command.c_str()) == 0, name.c_str()); };
    };
    const size_t changes = std::count_if(commands.begin(), commands.end(), is_change);
    bench::Require(changes == 2 * kPackages, "one install and one removal per package");

    const std::vector<std::vector<double>> times =
        bench::TimeRounds({script_side("peer.sh"), script_side("changes.sh"), through_installer});
    bench::Require(bench::CountInstalledRpms(ours_db) == 0, "the installer's removals");
    bench::Require(bench::CountInstalledRpms(peer_db) == 0, "the scripts' removals");
    bench::PrintRow("install+uninstall a 20-RPM bundle", "Installer", "same rpm lines",
                    bench::Compare(times[2], times[0]), 1.2);
    bench::PrintRow("install+uninstall a 20-RPM bundle", "Installer", "rpm -U/-e only",
                    bench::Compare(times[2], times[1]), 1.5);
    std::printf("(%zu command lines, %zu of them installs and removals)\n", commands.size(),
                changes);
    Engine::detail::ResetInstallerForTesting();
    std::filesystem::remove_all(dir);
    return 0;
}
