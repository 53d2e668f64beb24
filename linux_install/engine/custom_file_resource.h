// A file of the installer's resource archive copied into a directory.
#pragma once

#include "linux_install/engine/custom_file.h"

class CustomFileResource : public CustomFile {
public:
    // `resource` names the archive's file; the copy is named `installed_name`, or `resource`
    // when that is empty.
    CustomFileResource(std::u16string directory, std::u16string resource,
                       std::u16string installed_name)
        : CustomFile(std::move(directory), std::move(resource)),
          installed_name_(std::move(installed_name)) {}

    // Copies the resource. Throws FileError: "Data file %s not found" when the archive lacks
    // it, "Cannot open dir: %s", "Cannot create output file: %s", "Cannot write output file:
    // %s" (also for a resource that cannot be read whole; no partial copy stays).
    void Install() override;
    std::u16string GetName() const override;

private:
    std::u16string installed_name_;
};
