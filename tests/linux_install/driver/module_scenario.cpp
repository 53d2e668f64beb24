/*
 * Stages installer runs against fake system programs. The setters write small files into a folder
 * that the fakes share with the test, and the fake dkms reads them at each call, so a new answer
 * needs no new fake. Run prepares the kernel release, the status word, the log capture and the
 * command observer, then lets the body act in the throw-away root. Afterwards the test reads the
 * fakes' recorded calls, for dkms also as bare step names.
 */
#include "tests/linux_install/driver/module_scenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "linux_install/driver/install_status.h"
#include "linux_install/driver/services/kernel_info_detail.h"
#include "linux_install/engine/install_method_detail.h"

namespace module_test {

const DkmsAnswer kInstalled{"blkshot26.ko:\nInstallation\nDKMS: install completed.\n", 0};

namespace {

constexpr char kPhaseTexts[] =
    "echo 'make mrproper'; echo 'make oldconfig'; echo 'make dep'; "
    "echo 'cleaning build area'; echo 'cleaning kernel tree'; echo 'DKMS: build completed.'; "
    "exit 0";

// The answers and bodies live in the shared folder, so that a test may change them between
// runs.
std::string DkmsBody(const std::string& shared) {
    // Each install call raises install.count and plays the answer of that number, or the one named
    // in install.last when there is none: with two answers the third call finds no install.3.out
    // and plays the second again. The build and ldtarball bodies are sourced, so an "exit" in them
    // sets the fake's own status.
    return "shared='" + shared + "'\n" +
           R"sh(case "$1" in
install)
  n=$(( $(cat "$shared/install.count" 2>/dev/null || echo 0) + 1 ))
  echo "$n" > "$shared/install.count"
  [ -e "$shared/install.$n.out" ] || n=$(cat "$shared/install.last")
  cat "$shared/install.$n.out"
  exit "$(cat "$shared/install.$n.rc")" ;;
build) . "$shared/build.sh" ;;
ldtarball) . "$shared/ldtarball.sh" ;;
esac
exit 0
)sh";
}

}  // namespace

std::string TreeDirectory() { return std::string("/var/lib/dkms/") + kName + "/" + kVersion + "/"; }

bool RunRecord::Logged(const std::string& line) const {
    const std::vector<std::string> messages = log.Messages();
    return std::find(messages.begin(), messages.end(), line) != messages.end();
}

ModuleScenario::ModuleScenario() {
    WriteShared("build.sh", kPhaseTexts);
    WriteShared("ldtarball.sh", "exit 0");
    SetInstallAnswers({kInstalled});
    SetLoadedModules("");
    root_.AddFake(kDkms, DkmsBody(root_.SharedFolder()));
    for (const char* fake : {kRmmod, kDepmod, kModprobe, kChkconfig, kLsof}) root_.AddFake(fake);
}

void ModuleScenario::WriteShared(const std::string& name, const std::string& text) const {
    std::ofstream(Shared(name)) << text;
}

std::string ModuleScenario::Shared(const std::string& name) const {
    return root_.SharedFolder() + "/" + name;
}

void ModuleScenario::SetInstallAnswers(const std::vector<DkmsAnswer>& answers) {
    for (size_t i = 0; i < answers.size(); ++i) {
        const std::string name = "install." + std::to_string(i + 1);
        WriteShared(name + ".out", answers[i].output);
        WriteShared(name + ".rc", std::to_string(answers[i].exit_code));
    }
    // The list must not be empty: this would then name answer 0, which has no files.
    WriteShared("install.last", std::to_string(answers.size()));
}

void ModuleScenario::SetBuildBody(const std::string& body) { WriteShared("build.sh", body); }

void ModuleScenario::SetTarballBody(const std::string& body) { WriteShared("ldtarball.sh", body); }

void ModuleScenario::SetLoadedModules(const std::string& text) {
    machine_.Write("/proc/modules", text);
}

test_support::RunResult ModuleScenario::Run(const std::function<void(RunRecord&)>& body,
                                            int log_level) {
    return root_.Run([&] {
        Driver::detail::SetKernelReleaseForTesting(kRelease);
        InstallStatus = kInstallStatusAllDone & ~InstallStatusBit::kSnapshotModuleBuilt;
        test_support::LogCapture log(log_level);
        RunRecord record{log, {}};
        Engine::detail::SetCommandObserverForTesting(
            [&record](const std::string& command) { record.commands.push_back(command); });
        body(record);
        // The observer refers to the local `record`, so it must be gone before that is destroyed.
        Engine::detail::SetCommandObserverForTesting(nullptr);
        // The body's process ends without flushing its streams.
        fflush(stdout);
    });
}

std::vector<std::string> ModuleScenario::DkmsSteps() const {
    std::vector<std::string> steps;
    // Element 0 of a call is the program's path, so the step is element 1; a bare call gives "".
    for (const auto& call : root_.FakeCalls(kDkms)) steps.push_back(call.size() > 1 ? call[1] : "");
    return steps;
}

void MakeDirs(const std::string& path) {
    // Searching from index 1 skips the root's own slash: "/var/lib" makes "/var", then the whole
    // path once no slash is left. Existing folders are accepted, so calls may overlap.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) ADD_FAILURE() << "mkdir " << part;
        if (slash == std::string::npos) break;
    }
}

void WriteFileAt(const std::string& path, const std::string& text) {
    // The file needs a folder below the root: for "/x" the part before the last slash is empty and
    // MakeDirs reports a failure.
    MakeDirs(path.substr(0, path.rfind('/')));
    std::ofstream file(path);
    file << text;
    if (!file) ADD_FAILURE() << "cannot write " << path;
}

std::vector<std::string> DkmsCall(const std::string& step, const std::vector<std::string>& rest) {
    std::vector<std::string> call = {kDkms, step, "-m", kName, "-v", kVersion};
    call.insert(call.end(), rest.begin(), rest.end());
    return call;
}

}  // namespace module_test
