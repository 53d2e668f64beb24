// The shared libraries of the system as the dynamic linker resolves them, and the C library's
// version.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "core/linex/create_process.h"
#include "core/linex/shell_quote.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"

namespace {

// A longer line of ldd reaches the read loop in pieces, and each piece is searched on its own.
constexpr size_t kLddLine = 1024;
constexpr size_t kLinkTarget = 4096;

// "libc-<version>.so", the name that older C libraries give the file libc.so.6 links to.
std::string VersionOfLinkTarget(const std::string& target) {
    static const char kPrefix[] = "libc-";
    static const char kSuffix[] = ".so";
    const size_t prefix = sizeof kPrefix - 1;
    const size_t suffix = sizeof kSuffix - 1;
    // The size test keeps prefix and suffix from overlapping. "libc-2.17.so" has 12 characters, so
    // 4 are left after the 5 of the prefix: "2.17". A target with a directory in front does not
    // match and gives an empty version.
    if (target.size() < prefix + suffix || target.compare(0, prefix, kPrefix) != 0 ||
        target.compare(target.size() - suffix, suffix, kSuffix) != 0)
        return std::string();
    return target.substr(prefix, target.size() - prefix - suffix);
}

// The version in the name of the RPM package that owns the library ("glibc-2.17-...").
std::string VersionOfOwningPackage(const std::string& path) {
    if (access("/bin/rpm", X_OK) != 0) return std::string();
    const std::string command =
        "/bin/rpm -qf " + LinuxEx::ShellQuoteIfNeeded(path) + " 2> /dev/null";
    NoteCommand(command);
    std::string output;
    // A nonzero result, as for a file that no package owns, discards whatever was read.
    if (LinuxEx::RunProcessAndReadOutput(output, command.c_str()) != 0) return std::string();
    const size_t line_end = output.find('\n');
    const std::string line =
        line_end == std::string::npos ? output : output.substr(0, line_end + 1);
    static const size_t kPackageName = sizeof "glibc-" - 1;
    return line.size() > kPackageName ? line.substr(kPackageName) : std::string();
}

}  // namespace

std::string FindLibraryWithLdd(const char* library, const char* program) {
    const std::string command =
        "/usr/bin/ldd " + LinuxEx::ShellQuoteIfNeeded(program) + " 2>/dev/null";
    NoteCommand(command);
    // The "e" closes the pipe's descriptor on exec, so that other programs started meanwhile do
    // not inherit it.
    FILE* output = popen(command.c_str(), "re");
    if (output == nullptr) return std::string();
    std::string path;
    char line[kLddLine];
    while (fgets(line, sizeof line, output) != nullptr) {
        if (strstr(line, library) == nullptr) continue;
        // "<name> => <path> (<address>)": the third word is the path.
        std::istringstream words(line);
        std::string word;
        for (int i = 0; i < 3 && words >> word; ++i) {
            if (i == 2) path = word;
        }
        // The first line that contains the name decides, even when it has fewer than three words;
        // the path is then empty.
        break;
    }
    pclose(output);
    return path;
}

std::string GetGlibcVersion() {
    std::string path = FindLibraryWithLdd("libc.so.6", "/bin/ls");
    // Stands in when ldd could not be run or named no such library.
    if (path.empty()) path = "/lib64/libc.so.6";

    std::string version;
    struct stat status;
    // lstat looks at the link itself; stat would follow it, and the test for a link could never
    // succeed. A link whose target has another form leaves the version empty, without asking rpm.
    if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        char target[kLinkTarget];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        // readlink neither ends the text with a zero nor reports a cut, so a result that fills the
        // buffer is dropped as possibly incomplete.
        if (length > 0 && static_cast<size_t>(length) < sizeof target)
            version = VersionOfLinkTarget(std::string(target, static_cast<size_t>(length)));
    } else {
        version = VersionOfOwningPackage(path);
    }
    if (!version.empty()) InstallerLog::Info("glibc version: %s", version.c_str());
    return version;
}
