// Data files leave the resource archive, or else the package container, as copies in a
// directory.
#include <memory>

#include "core/common/resource/resource_file.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "core/file/zipfile.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/services/fresh_file.h"
#include "linux_install/driver/services/packages_bundle.h"
#include "linux_install/driver/services/temp_path.h"
#include "linux_install/engine/installer_errors.h"

namespace {

// Formats the message and throws it. Fail<> gives the default FatalError; the class is a parameter
// so that a missing data file leaves as NoResourceError, which a handler can tell apart by type.
template <typename ErrorClass = FatalError>
[[noreturn]] void Fail(const char* format, const char* argument) {
    ErrorClass error;
    error.Format(format, argument);
    throw error;
}

// The member `name` of the package container, or null when there is none or it cannot be
// read; `archive` keeps the container open.
std::unique_ptr<si_file> OpenBundleMember(const std::u16string& name,
                                          std::unique_ptr<si_dir>& archive) {
    // Needs Options::packagesBundle to be non-null, since a std::string cannot be built from null;
    // ExtractDataFile tests that before the call.
    const std::string path = Options::packagesBundle;
    const std::unique_ptr<rio_dir> current(OpenCurrentDir());
    std::unique_ptr<ri_file> bundle(
        current->OpenI(Common::FileNameFromSystem(path.c_str()).c_str(), true));
    if (!bundle) return nullptr;
    // Runs before the zip reader gets the file. An error thrown here passes through to the caller
    // instead of becoming null.
    CheckPackagesBundle(*bundle, path);
    // release gives up the file, so bundle is null from here on.
    archive.reset(OpenZipFile(bundle.release()));
    if (!archive) return nullptr;
    return std::unique_ptr<si_file>(archive->OpenI(name.c_str(), true));
}

}  // namespace

std::string ExtractDataFile(const char* directory, const char* name, const char* target) {
    const char* target_name = target != nullptr ? target : name;
    // For example "/var/tmp" and "a.key" give "/var/tmp/a.key".
    const std::string result = std::string(directory) + "/" + target_name;

    const std::unique_ptr<rio_dir> current(OpenCurrentDir());
    // Opened only to prove that the directory can be, so that this failure has its own message,
    // ahead of the search for the data.
    const std::unique_ptr<rio_dir> dir(
        current->OpenDir(Common::FileNameFromSystem(directory).c_str()));
    if (!dir) Fail<>("Open temp dir %s error.", directory);

    // Declared before source and so destroyed after it: a bundle member must not outlive its
    // container.
    std::unique_ptr<si_dir> archive;
    // The resource archive wins when both hold the name; the bundle is opened only when the
    // archive lacks it and the option is set.
    std::unique_ptr<si_file> source(Common::OpenResourceFile(name));
    if (!source && Options::packagesBundle != nullptr)
        source = OpenBundleMember(Common::FileNameFromSystem(name), archive);
    if (!source) Fail<NoResourceError>("Data file %s is not found.", name);

    Common::Error error;
    const FreshFileResult copied = CopyToFreshFile(*source, directory, target_name, error);
    if (copied == FreshFileResult::kCreateFailed)
        Fail<>("Create temp file %s error.", result.c_str());
    if (copied == FreshFileResult::kCopyFailed)
        Fail<>("Copy file error, please check free space on \"%s\" and root(/).",
               GetInstallerTempDir().c_str());
    return result;
}
