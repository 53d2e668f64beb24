// Install and removal of 50 tiny RPMs through the rpm install method on a private database,
// beside a shell script that runs the same rpm command lines one after another. Goal: a ratio
// of at most 1.2 (the method's own cost over rpm's).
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
#include "linux_install/engine/install_method.h"
#include "linux_install/engine/install_method_detail.h"
#include "linux_install/engine/package.h"
#include "tools/rpmbuild/rpm_build.h"

namespace {

// Builds the RPMs, runs the install method over them once while an observer records its rpm
// command lines, and turns those lines into a shell script for a second database. Only then are
// the two sides timed in turn. Each pass installs all packages, counts them and removes them
// again, so every round starts from an empty database.
constexpr int kPackages = 50;

// Gives the install method what it asks of a package from fixed values: no dependencies, a size of
// zero and an empty string for any other field. The path stays valid as long as the object lives.
class BenchPackage : public PackageImpl {
public:
    BenchPackage(std::string path, const std::string& name) : path_(std::move(path)) {
        name_ = WidenBytes(name);
    }
    Processor::String Query(int32_t field) override {
        if (field == kPackageName) return name_;
        if (field == kPackageVersion) return WidenBytes("1.0");
        if (field == kPackageRelease) return WidenBytes("1");
        return Processor::String();
    }
    void GetDependencies(DependencyList& dependencies) override { dependencies.clear(); }
    uint64_t GetSize() override { return 0; }
    const char* GetFilePath() override { return path_.c_str(); }
    bool IsLocalRpm() override { return true; }

private:
    std::string path_;
    Processor::String name_;
};

}  // namespace

int main() {
    const std::string dir = bench::MakeRpmBenchFolder("install-method-bench");

    std::vector<std::unique_ptr<BenchPackage>> packages;
    for (int i = 0; i < kPackages; ++i) {
        rpmbuild::RpmPackage rpm = bench::BenchRpm(i, "A package of the install method benchmark.");
        rpm.scriptlets = {{"post", "exit 0"}};
        packages.push_back(
            std::make_unique<BenchPackage>(rpmbuild::BuildRpm(rpm, dir, dir + "/rpms"), rpm.name));
    }

    Engine::detail::RpmMethodSettings settings;
    settings.private_dir = dir + "/ours";
    settings.product_dir = dir + "/product";
    settings.passwd_file = dir + "/passwd";
    Engine::detail::SetRpmMethodSettingsForTesting(&settings);
    std::vector<std::string> commands;
    // Other commands of the method are not replayed. The list is captured by reference, and the
    // observer is taken off before the timed rounds so that it stops growing.
    Engine::detail::SetCommandObserverForTesting([&](const std::string& command) {
        if (command.compare(0, 6, "rpm -U") == 0 || command.compare(0, 6, "rpm -e") == 0)
            commands.push_back(command);
    });
    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    const std::string ours_db = settings.private_dir + "/.rpmdb";

    auto through_method = [&] {
        for (auto& package : packages) method->Install(*package, nullptr, nullptr);
        bench::Require(bench::CountInstalledRpms(ours_db) == kPackages, "the method's installs");
        for (auto& package : packages) method->Remove(*package);
    };
    through_method();  // also records the command lines
    bench::Require(bench::CountInstalledRpms(ours_db) == 0, "the method's removals");
    Engine::detail::SetCommandObserverForTesting(nullptr);
    // One install and one removal per package, 100 lines in all; the script's halfway check relies
    // on this.
    bench::Require(commands.size() == 2 * kPackages, "the recorded command lines");

    // The same command lines on a database of the script's own, output and errors as the
    // method leaves them.
    const std::string peer_db = dir + "/peer/.rpmdb";
    std::ofstream script(dir + "/peer.sh");
    script << "set -e\n";
    for (size_t i = 0; i < commands.size(); ++i) {
        std::string line = commands[i];
        // Each recorded line must contain the method's database path, or replace throws
        // std::out_of_range.
        line.replace(line.find(ours_db), ours_db.size(), peer_db);
        script << line << " >/dev/null 2>>" << LinuxEx::ShellQuote(dir + "/peer.err") << "\n";
        if (i + 1 == kPackages)
            script << "[ \"$(rpm -qa --dbpath " << peer_db << " | wc -l)\" = " << kPackages
                   << " ]\n";
    }
    // Flushes the script to disk before bash reads it.
    script.close();
    const std::string peer_command = "bash " + LinuxEx::ShellQuote(dir + "/peer.sh");
    auto through_script = [&] { bench::Require(system(peer_command.c_str()) == 0, "peer.sh"); };

    const bench::Comparison result = bench::Compare(through_method, through_script);
    bench::PrintRow("install+remove 50 tiny RPMs", "InstallMethodRPM", "rpm from bash", result,
                    1.2);
    // A failed Require exits earlier, so the folder and the script's error log then remain.
    std::filesystem::remove_all(dir);
    return 0;
}
