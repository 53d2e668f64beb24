// A private temporary directory holding copies of members of the resource archive; the copies
// and the directory are removed with the object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/include/file/dir.h"

namespace EnterpriseInstaller {

// A new directory named by a random GUID below `parent` (null: "/tmp"), opened. Throws
// Common::Error.
rio_dir* GetTempDirectory(const char16_t* parent);

class TempResources {
public:
    // Makes the directory below "/tmp"; throws Common::Error.
    TempResources();
    virtual ~TempResources();
    TempResources(const TempResources&) = delete;
    TempResources& operator=(const TempResources&) = delete;

    // Copies the archive member into the directory under `target`; throws Common::Error.
    void ExtractZipFile(const char16_t* member, const char16_t* target);
    // The same, remembering the copy for removal; returns its path.
    std::u16string ExtractFile(const char16_t* member, const char16_t* target);
    std::u16string ExtractFile(const char16_t* member) { return ExtractFile(member, member); }

    // The directory's path, ending with the separator.
    std::u16string GetDirectoryPath() const;

private:
    std::unique_ptr<rio_dir> dir_;
    std::vector<std::u16string> files_;
};

}  // namespace EnterpriseInstaller
