// What the tests of the install methods share: the methods' places moved under a temporary
// root, every command line they start recorded, a package over an RPM file, and rpm's own
// view of a database.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "linux_install/engine/install_method_detail.h"
#include "linux_install/engine/package.h"
#include "tests/support/process_runner.h"

namespace test_support {

// Points the rpm method at `root` ("<root>/var/lib/Veltran", "<root>/usr/lib/Veltran", the
// user list "<root>/passwd", databases owned by the test's user) and records the command lines;
// the defaults and a fresh detection come back when it goes.
class InstallMethodScope {
public:
    explicit InstallMethodScope(const std::string& root) {
        settings.private_dir = root + "/var/lib/Veltran";
        settings.product_dir = root + "/usr/lib/Veltran";
        settings.passwd_file = root + "/passwd";
        settings.database_owner = getuid();
        Apply();
        Engine::detail::SetCommandObserverForTesting(
            [this](const std::string& command) { commands.push_back(command); });
        Engine::detail::ForgetRpmDetectionForTesting();
    }
    ~InstallMethodScope() {
        Engine::detail::SetRpmMethodSettingsForTesting(nullptr);
        Engine::detail::SetCommandObserverForTesting(nullptr);
        Engine::detail::ForgetRpmDetectionForTesting();
    }
    InstallMethodScope(const InstallMethodScope&) = delete;
    InstallMethodScope& operator=(const InstallMethodScope&) = delete;

    // After a change of `settings`.
    void Apply() { Engine::detail::SetRpmMethodSettingsForTesting(&settings); }

    std::string PrivateDb() const { return settings.private_dir + "/.rpmdb"; }

    // The recorded command lines that start with `prefix`.
    std::vector<std::string> CommandsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& command : commands)
            if (command.compare(0, prefix.size(), prefix) == 0) found.push_back(command);
        return found;
    }

    Engine::detail::RpmMethodSettings settings;
    std::vector<std::string> commands;
};

// A package over an RPM file (or, with `local` false, a package that is no file), with the
// conflicts its header would give.
class FilePackage : public PackageImpl {
public:
    FilePackage(std::string path, const std::string& name, const std::string& version,
                const std::string& release, std::vector<PackageConflict> conflicts = {},
                bool local = true)
        : path_(std::move(path)), conflicts_(std::move(conflicts)), local_(local) {
        fields_[kPackageName] = WidenBytes(name);
        fields_[kPackageVersion] = WidenBytes(version);
        fields_[kPackageRelease] = WidenBytes(release);
    }

    Processor::String Query(int32_t field) override {
        const auto found = fields_.find(field);
        return found != fields_.end() ? found->second : Processor::String();
    }
    void GetDependencies(DependencyList& dependencies) override { dependencies.clear(); }
    uint64_t GetSize() override { return 0; }
    void GetConflicts(std::vector<PackageConflict>& conflicts) override { conflicts = conflicts_; }
    const char* GetFilePath() override { return path_.c_str(); }
    bool IsLocalRpm() override { return local_; }

private:
    std::string path_;
    std::vector<PackageConflict> conflicts_;
    bool local_;
    std::map<int32_t, Processor::String> fields_;
};

// "name-version" of every package in the database at `db`, sorted, as the system's rpm says.
inline std::vector<std::string> InstalledPackages(const std::string& db) {
    RunOptions options;
    options.search_path = true;
    const RunResult result = RunProgram(
        "/usr/bin/rpm", {"-qa", "--dbpath", db, "--queryformat", "%{NAME}-%{VERSION}\\n"}, options);
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(result.out.substr(start, end - start));
    std::sort(names.begin(), names.end());
    return names;
}

// Installs the RPM file into the database at `db` with the system's rpm, for a test's set-up;
// `just_db` records it without writing its files. Returns rpm's exit code.
inline int RpmInstallDirectly(const std::string& path, const std::string& db,
                              bool just_db = false) {
    std::vector<std::string> args = {"-U", "--force", "--nodeps", "--force-debian", "--dbpath", db};
    if (just_db) args.push_back("--justdb");
    args.push_back(path);
    return RunProgram("/usr/bin/rpm", args).exit_code;
}

}  // namespace test_support
