/*
 * Installs an executable by letting ElfImageCopier rewrite it into the target directory, and
 * deletes the target again when the rewrite fails.
 */
#include "linux_install/engine/custom_file_exec.h"

#include <unistd.h>

#include "linux_install/engine/custom_file_detail.h"
#include "linux_install/engine/elf_image_copier.h"
#include "linux_install/engine/installer_log.h"

void CustomFileExec::Install() {
    // The directory has to be there before WriteCopy, which creates the target file but no
    // directories.
    CustomFile::Install();
    const std::unique_ptr<ElfImageCopier> copier = ElfImageCopier::Open(source_path_);
    if (!copier) {
        InstallerLog::Warning("%s is no 64-bit little-endian ELF image; it is not copied.",
                              source_path_.c_str());
        return;
    }
    std::string target;
    for (const char16_t unit : GetDir() + u"/" + GetName()) target += static_cast<char>(unit);
    if (!copier->WriteCopy(target)) {
        // A cut copy would pass for the uninstaller.
        unlink(target.c_str());
        ThrowCustomFileError("Cannot write output file: %s", GetDir() + u"/" + GetName());
    }
}
