/*
 * Sets up a throw-away root for the installer, runs the installer in it and reads back what it
 * left. The constructor registers the fakes; Prepare and the helpers that use absolute system
 * paths belong inside a body given to Run, where those paths lead into the machine and not the
 * host. The member functions assemble resource archives and package bundles, which
 * InstallerWithArchive and the installer's arguments then bring into a run.
 */
#include "tests/support/sample_machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/text_lines.h"

namespace test_support {

namespace {

// A file that cannot be opened reads as an empty string, so a log that does not exist yet looks
// like an empty one.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteWhole(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // The flush forces buffered bytes out before the check, so a full disk is noticed; a failed
    // open ends here too, as the stream is already in a failed state.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

void MakeDirs(const std::string& dir) {
    std::error_code error;
    // A directory that already exists is no error, so callers may repeat this.
    std::filesystem::create_directories(dir, error);
    if (error) throw std::runtime_error("cannot create " + dir + ": " + error.message());
}

std::string Sha256(const std::string& text) {
    RunOptions options;
    options.stdin_text = text;
    options.search_path = true;
    const RunResult digest = RunProgram("sha256sum", {"-"}, options);
    if (digest.exit_code != 0) throw std::runtime_error("sha256sum failed: " + digest.err);
    // sha256sum prints the digest, spaces and "-" for standard input; the part before the first
    // space is the digest.
    return digest.out.substr(0, digest.out.find(' '));
}

// The members of the zip at `path` as unzip lists and reads them.
std::vector<ZipMember> ZipMembers(const std::string& path) {
    RunOptions options;
    options.search_path = true;
    const RunResult names = RunProgram("unzip", {"-Z1", path}, options);
    if (names.exit_code != 0) throw std::runtime_error("unzip -Z1 " + path + ": " + names.err);
    std::vector<ZipMember> members;
    for (const std::string& name : SplitLines(names.out)) {
        std::string data;
        // A name ending in "/" is a folder entry, kept with empty data because there is nothing to
        // extract.
        if (name.back() != '/') {
            const RunResult member = RunProgram("unzip", {"-p", path, name}, options);
            if (member.exit_code != 0) throw std::runtime_error("unzip -p " + name);
            data = member.out;
        }
        members.emplace_back(name, data);
        members.back().level = 1;
    }
    return members;
}

}  // namespace

std::string MvsetupPath() { return VELTRAN_MVSETUP_PATH; }
std::string QuickMvsetupPath() { return VELTRAN_QUICK_MVSETUP_PATH; }
std::string SampleBundlePath() { return VELTRAN_PKGCRATE_PATH; }
std::string NewerBundlePath() { return VELTRAN_NEWER_PKGCRATE_PATH; }

// The place of a file under system_fakes is its path in the machine: system_fakes/usr/bin/x
// becomes "/usr/bin/x". Folders are skipped, since the paths of their files imply them.
SampleMachine::SampleMachine() {
    const std::filesystem::path fakes = std::string(VELTRAN_TEST_SOURCE_DIR) + "/system_fakes";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fakes)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = "/" + entry.path().lexically_relative(fakes).string();
        root_.AddFake(path, ReadWhole(entry.path()));
    }
}

void SampleMachine::Prepare(const std::map<std::string, std::string>& secrets) {
    utsname name;
    if (uname(&name) != 0) throw std::runtime_error("uname failed");
    // The release comes from uname because the machine shares the host's kernel: release "6.1.0"
    // gives /lib/modules/6.1.0/build/include.
    MakeDirs(std::string("/lib/modules/") + name.release + "/build/include");
    MakeDirs("/etc/pki/rpm-gpg");
    MakeDirs(kStandInControl);
    std::string digests;
    // One line for each secret, its name and its digest, so the plain text is not written to the
    // file. The file is replaced as a whole: a second call drops the earlier digests, and a call
    // without secrets leaves it empty.
    for (const auto& [what, secret] : secrets) digests += what + " " + Sha256(secret) + "\n";
    WriteWhole(std::string(kStandInControl) + "/secrets", digests);
}

std::vector<ZipMember> ResourceArchiveMembers(
    const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<ZipMember> members;
    // Entries are struck off as the archive's members match them, so what remains after the loop
    // names members that the archive lacks. A name that occurs twice in the archive is changed at
    // its first occurrence only.
    std::map<std::string, std::optional<std::string>> pending = changes;
    for (ZipMember& member : ZipMembers(VELTRAN_RESOURCE_ARCHIVE)) {
        const auto change = pending.find(member.name);
        if (change != pending.end()) {
            if (!change->second) {
                pending.erase(change);
                continue;
            }
            // The content must be copied before the erase, which destroys the entry that `change`
            // points to.
            member.data = *change->second;
            pending.erase(change);
        }
        members.push_back(member);
    }
    // Additions follow the archive's own members in name order; a request to leave out an unknown
    // name has no effect.
    for (const auto& [name, data] : pending)
        if (data) members.emplace_back(name, *data);
    return members;
}

std::vector<ZipMember> SampleBundleMembers() {
    const std::string container = SampleBundlePath();
    // The payload folder lies beside the last "/bin/" of the container's path: "/b/bin/x" leads to
    // "/b/sample-payload".
    const std::string payload = container.substr(0, container.rfind("/bin/")) + "/sample-payload";
    std::vector<ZipMember> members;
    for (const auto& entry : std::filesystem::directory_iterator(payload)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".rpm" || name == "blkshot26_modules.lst")
            members.emplace_back(name, ReadWhole(entry.path()), 0);
    }
    // Directory iteration has no fixed order; sorting gives bundles the same member order in every
    // run.
    std::sort(members.begin(), members.end(),
              [](const ZipMember& a, const ZipMember& b) { return a.name < b.name; });
    return members;
}

std::string SampleBundleWith(const RpmPackage& package) {
    std::vector<ZipMember> members;
    for (ZipMember& member : SampleBundleMembers()) {
        // The digit after "name-" marks the start of a version, which separates packages whose
        // names share a beginning: for "keep", "keep-1.0.rpm" matches (index 5 is "1") but
        // "keep-tools-1.0.rpm" does not.
        const bool same_name =
            member.name.rfind(package.name + "-", 0) == 0 &&
            isdigit(static_cast<unsigned char>(member.name[package.name.size() + 1]));
        if (!same_name) members.push_back(std::move(member));
    }
    // The new package goes last, and is simply added when the sample has none of that name.
    members.emplace_back(rpmbuild::RpmFileName(package), ReadWhole(TestRpm(package)), 0);
    return BuildZip(members);
}

std::string InstallerWithArchive(const std::string& program, const std::string& dir,
                                 const std::string& archive) {
    MakeDirs(dir);
    const std::string copy = dir + "/mvsetup";
    // Overwriting lets a test call this again for the same folder with another archive.
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    chmod(copy.c_str(), 0755);
    WriteWhole(dir + "/mvsetup.dat", archive);
    chmod((dir + "/mvsetup.dat").c_str(), 0644);
    return copy;
}

std::map<std::string, std::string> SanitizerEnvironment() {
    std::map<std::string, std::string> env = {
        {"LSAN_OPTIONS", std::string("print_suppressions=0:suppressions=") +
                             VELTRAN_TEST_SOURCE_DIR +
                             "/linux_install/mvsetup/lsan_suppressions.txt"}};
    // Variables that are unset stay out, as an empty value is not the same as none. The test's own
    // LSAN_OPTIONS is not passed on: the value above takes its place.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = getenv(name)) env[name] = value;
    return env;
}

RunResult RunInstaller(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env) {
    RunOptions options;
    // Nothing of the host's environment gets through by accident; what the run needs is listed
    // here, which is why the sanitizers' options have to be put back by hand.
    options.clear_env = true;
    options.set_env = SanitizerEnvironment();
    options.set_env["HOME"] = "/root";
    options.set_env["PATH"] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    options.set_env["LANG"] = "C";
    // Applied last, so a caller can override the defaults, PATH and HOME included.
    for (const auto& [name, value] : env) options.set_env[name] = value;
    options.working_dir = "/";
    return RunProgram(program, args, options);
}

std::string InstallerLogText() { return ReadWhole(kInstallerLogPath); }

std::vector<std::string> StandInCalls() { return SplitLines(ReadWhole(kStandInCalls)); }

std::vector<std::string> InstalledPackages() {
    struct stat st;
    // Without a database nothing is installed, and rpm is not asked.
    if (stat(kPrivateRpmDatabase, &st) != 0) return {};
    RunOptions options;
    options.search_path = true;
    // The doubled backslash leaves the two characters "\n" in the format, which rpm itself turns
    // into a line end after each package.
    const RunResult query = RunProgram(
        "rpm", {"-qa", "--dbpath", kPrivateRpmDatabase, "--qf", "%{NAME}-%{VERSION}\\n"}, options);
    // A failed query is recorded as a test failure without stopping, so the caller still gets what
    // was printed.
    EXPECT_EQ(query.exit_code, 0) << query.err;
    std::vector<std::string> packages = SplitLines(query.out);
    std::sort(packages.begin(), packages.end());
    return packages;
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// lstat does not follow links, so a link whose target is gone still counts as present.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Makes the folder itself, so it also works before Prepare; an earlier file of that name is
// replaced.
void WriteStandInControl(const std::string& name, const std::string& content) {
    MakeDirs(kStandInControl);
    WriteWhole(std::string(kStandInControl) + "/" + name, content);
}

}  // namespace test_support
