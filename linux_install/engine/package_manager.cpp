#include "linux_install/engine/package_manager.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "core/file/utils.h"
#include "core/include/file/dir.h"
#include "core/xml/xml_tag.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_descr.h"
#include "linux_install/engine/package_rpm.h"
#include "linux_install/engine/temp_file.h"

namespace {

bool EndsWithRpm(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".rpm") == 0;
}

// The entry's name becomes a file name in the RPM folder and an argument of rpm. A '/' would
// leave the folder and a NUL would cut the name; the archive reads a '\' in a name as '/', so
// such a name would not find its own entry; rpm expands '*', '?', '[' and '{' in its file
// arguments as patterns, drops quotes and expands '%' as macros (which may run commands), so it
// would read other files or none. ("." and ".." never end in ".rpm".)
bool IsPlainFileName(const std::string& name) {
    return name.find_first_of(std::string("/\\*?[{'\"%\0", 10)) == std::string::npos;
}

}  // namespace

PackageManager::~PackageManager() {
    for (Package* package : packages_) delete package;
    if (rpm_directory_.empty()) return;
    const std::unique_ptr<rio_dir> current(OpenCurrentDir());
    const std::unique_ptr<rio_dir> dir(
        current->OpenDir(Common::FileNameFromSystem(rpm_directory_.c_str()).c_str()));
    if (dir) RemoveDirTree(*dir, false);
}

bool PackageManager::LoadRpmEntries(i_dir& root) {
    const std::unique_ptr<i_dir::iterator> it(root.GetIterator());
    if (!it) return false;
    bool loaded = false;
    for (; !it->error.Failed(); it->Next()) {
        const std::u16string entry = it->GetName();
        std::string name;
        for (const char16_t unit : entry) name += static_cast<char>(unit & 0xFF);
        if (it->GetKind() >= kFirstDirectoryLikeKind || !EndsWithRpm(name)) continue;
        if (!IsPlainFileName(name)) {
            InstallerLog::Warning("Skipped %s: not a plain file name", name.c_str());
            continue;
        }
        InstallerLog::Debug("Found %s: loading", name.c_str());
        std::unique_ptr<Package> package = CreatePackageRPM(entry, GetRpmDirectory());
        packages_.Append(package.get());
        package.release();
        loaded = true;
    }
    return loaded;
}

void PackageManager::LoadDescriptions(const Common::XmlTag& root) {
    for (const Common::XmlTag* child : root.Children) {
        if (child == nullptr || child->Name != "package") continue;
        std::unique_ptr<Package> package = CreatePackageDescr(*child);
        packages_.Append(package.get());
        package.release();
    }
}

const std::string& PackageManager::GetRpmDirectory() {
    if (rpm_directory_.empty()) {
        const std::string pattern = MakeTempFilePath("RPMS.XXXXXX");
        std::string path = pattern;
        if (mkdtemp(&path[0]) == nullptr) ThrowTempCreateFailure(pattern, errno);
        rpm_directory_ = path;
    }
    return rpm_directory_;
}
