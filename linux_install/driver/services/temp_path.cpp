/*
 * Joins file names to the temporary directory from the options or its default, creating nothing.
 */
#include "linux_install/driver/services/temp_path.h"

#include "linux_install/driver/engine_services.h"

std::string GetInstallerTempDir() {
    return Options::tmpDir != nullptr ? Options::tmpDir : "/var/tmp";
}

std::string MakeTempFilePath(const char* name) { return GetInstallerTempDir() + "/" + name; }
