/*
 * Replaces two path options with their real paths, so that a later change of directory does not
 * alter what they name. Both functions write the result back into Options as a bare pointer into a
 * function-local static string, which keeps the text alive after they return. Failures leave as
 * exceptions.
 */
#include "linux_install/driver/run_paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "core/file/zipfile.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/services/packages_bundle.h"
#include "linux_install/engine/installer_errors.h"

namespace {

constexpr uint32_t kMsgTempDirNotResolved = 4174;

[[noreturn]] void ThrowBundleUnreadable(const char* path) {
    FatalError error;
    error.Format("Read %s error.", path);
    throw error;
}

}  // namespace

void ResolveTempDirOption() {
    static std::string resolved;
    if (Options::tmpDir == nullptr) {
        Options::tmpDir = "/var/tmp";
        return;
    }
    char path[PATH_MAX];
    // A relative "tmp" given in /opt becomes "/opt/tmp". On failure the option still holds the
    // given text, which the message shows.
    if (realpath(Options::tmpDir, path) == nullptr) {
        FatalError error;
        error.FormatMessage(kMsgTempDirNotResolved, Options::tmpDir, strerror(errno));
        throw error;
    }
    resolved = path;
    Options::tmpDir = resolved.c_str();
}

void ResolvePackagesBundleOption() {
    static std::string resolved;
    if (Options::packagesBundle == nullptr) return;
    char path[PATH_MAX];
    // A failure here is not an error yet: the option keeps its text and the open below decides.
    if (realpath(Options::packagesBundle, path) != nullptr) {
        resolved = path;
        Options::packagesBundle = resolved.c_str();
    }
    const std::unique_ptr<rio_dir> current(OpenCurrentDir());
    ri_file* bundle =
        current->OpenI(Common::FileNameFromSystem(Options::packagesBundle).c_str(), true);
    if (bundle == nullptr) ThrowBundleUnreadable(Options::packagesBundle);
    std::unique_ptr<ri_file> owned(bundle);
    CheckPackagesBundle(*bundle, Options::packagesBundle);
    // Until here owned frees the file if the check throws; release then passes it to OpenZipFile.
    // The archive only proves the zip readable and is closed on return.
    const std::unique_ptr<si_dir> archive(OpenZipFile(owned.release()));
    if (!archive) ThrowBundleUnreadable(Options::packagesBundle);
}
