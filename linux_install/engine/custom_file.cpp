/*
 * Makes the directory of a recorded file on install, deletes the file on removal, and turns the
 * record into an XML element and back. Directory and name are read through the virtual GetDir and
 * GetName, so a derived class that names its file differently has that name deleted and recorded.
 * Removal checks the path first, because a record rebuilt from XML can hold any text.
 */
#include "linux_install/engine/custom_file.h"

#include "core/file/unix/posix_dir.h"
#include "core/file/utils.h"
#include "core/xml/xml_tag.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/custom_file_detail.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/package.h"

namespace {

// True when `path` has a part "..", which could lead out of the directory it names.
bool HasParentPart(const std::u16string& path) {
    // Parts between slashes are compared whole: "/opt/../etc" is caught, while "/opt/..a" passes.
    size_t start = 0;
    // The last part has no slash behind it, so end becomes size() and start size() + 1, which ends
    // the loop.
    while (start <= path.size()) {
        size_t end = path.find(u'/', start);
        if (end == std::u16string::npos) end = path.size();
        if (path.compare(start, end - start, u"..") == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::unique_ptr<rio_dir> OpenCustomFileDir(const std::u16string& directory) {
    const std::unique_ptr<rio_dir> current(OpenCurrentDir());
    return std::unique_ptr<rio_dir>(current->OpenDir(directory.c_str()));
}

void ThrowCustomFileError(const char* format, const std::u16string& argument) {
    // The converted text is a temporary that lives until this statement ends, so it is still there
    // while Format reads it.
    FileError error;
    error.Format(format, ConvertToConsole(FromUtf16(argument)).get());
    throw error;
}

CustomFile::~CustomFile() = default;

void CustomFile::Install() {
    const std::unique_ptr<rio_dir> dir = OpenCustomFileDir(GetDir());
    if (!dir) ThrowCustomFileError("Cannot open dir: %s", GetDir());
    // A directory that cannot be made shows when the file is written into it.
    static_cast<void>(CreateDirTree(*dir));
}

void CustomFile::Remove() {
    if (!HasDeletablePath()) {
        InstallerLog::Warning(
            "Custom file \"%s\" in \"%s\" is not removed: not a plain file name "
            "in an absolute directory.",
            Common::MakeUtf8String(GetName().c_str()).c_str(),
            Common::MakeUtf8String(GetDir().c_str()).c_str());
        // A refused path is logged, not thrown, so the caller carries on as after a removal.
        return;
    }
    const std::unique_ptr<rio_dir> dir = OpenCustomFileDir(GetDir());
    if (dir) dir->Remove(GetName().c_str());
}

bool CustomFile::HasDeletablePath() const {
    const std::u16string name = GetName();
    const std::u16string directory = GetDir();
    // The order matters for directory[0], which is read only once the directory is known not to be
    // empty. An element without its attributes gives two empty strings and is refused here.
    return !name.empty() && name != u"." && name != u".." && name.find(u'/') == name.npos &&
           !directory.empty() && directory[0] == u'/' && !HasParentPart(directory);
}

std::unique_ptr<Common::XmlTag> CustomFile::ToXml() const {
    auto element = std::make_unique<Common::XmlTag>("custom-file");
    element->SetAttribute("dir", GetDir());
    element->SetAttribute("name", GetName());
    return element;
}

std::unique_ptr<CustomFile> CreateCustomFileFromXml(const Common::XmlTag& element) {
    return std::make_unique<CustomFile>(element.GetAttribute("dir", u""),
                                        element.GetAttribute("name", u""));
}
