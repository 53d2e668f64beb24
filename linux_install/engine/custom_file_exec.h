// A copy of an executable written section by section (ElfImageCopier): the uninstaller, made
// from the running installer with its resource section.
#pragma once

#include <string>

#include "linux_install/engine/custom_file.h"

class CustomFileExec : public CustomFile {
public:
    CustomFileExec(std::u16string directory, std::u16string name, std::string source_path)
        : CustomFile(std::move(directory), std::move(name)), source_path_(std::move(source_path)) {}

    // Writes the copy with mode 0755. A source that is no 64-bit little-endian ELF image writes
    // nothing (logged); a copy that fails is deleted and throws FileError "Cannot write output
    // file: %s", since the run would otherwise end without its uninstaller.
    void Install() override;

private:
    std::string source_path_;
};
