// The check of a package container wrapped in a shell script: its header names where the zip
// data lie, how long they are and their MD5, and a container whose data do not match is refused.
#pragma once

#include <string>

#include "core/include/file/file.h"

// Returns at once for a path already checked in this run, and for a file that is no shell
// script (a plain zip or an ELF container). Otherwise checks the header and the MD5 of the zip
// data, remembers the path and rewinds the file. Throws FatalError: "Read %s error." (fewer
// than 4096 bytes), "File %s has invalid content." (a size, offset or digest missing or 0),
// "%s MD5 calculation error.", "File %s has invalid content. MD5 is %s but must be %s."
void CheckPackagesBundle(ri_file& file, const std::string& path);
