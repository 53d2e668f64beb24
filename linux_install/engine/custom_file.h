// Single files that an install transaction places and its uninstall removes, besides packages:
// the uninstaller's support files and the copy of the installer itself. A plain CustomFile only
// records a file: its directory is made on install and the file is deleted on removal; the
// uninstaller rebuilds plain ones from the "custom-file" elements of "uninstall.xml".
#pragma once

#include <memory>
#include <string>

namespace Common {
class XmlTag;
}

class CustomFile {
public:
    CustomFile(std::u16string directory, std::u16string name)
        : directory_(std::move(directory)), name_(std::move(name)) {}
    virtual ~CustomFile();
    CustomFile(const CustomFile&) = delete;
    CustomFile& operator=(const CustomFile&) = delete;

    // Makes sure the directory exists. Throws FileError "Cannot open dir: %s" when no directory
    // object can be made for it; a failure to create it is left to the file's writer.
    virtual void Install();
    // Deletes the file, when its directory and name form a path that may be deleted (see
    // HasDeletablePath); a missing file or directory is no error.
    virtual void Remove();
    virtual std::u16string GetDir() const { return directory_; }
    virtual std::u16string GetName() const { return name_; }

    // True when the name is a plain file name (no "/", not "." or "..") and the directory an
    // absolute path without ".." parts: only such a record, which may come from a file on disk,
    // names a file this installer may delete.
    bool HasDeletablePath() const;

    // A new "custom-file" element with the attributes "dir" and "name" (GetDir and GetName).
    std::unique_ptr<Common::XmlTag> ToXml() const;

private:
    std::u16string directory_;
    std::u16string name_;
};

// A plain CustomFile of the "dir" and "name" attributes of a "custom-file" element (empty when
// missing).
std::unique_ptr<CustomFile> CreateCustomFileFromXml(const Common::XmlTag& element);
