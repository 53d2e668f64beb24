// The one rpm query that reads every field the installer needs of a package file, and its
// reader: texts of any bytes (line breaks, quotes, ';' included) come back whole and in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "linux_install/engine/package.h"

// The --queryformat text (for single quotes on a shell command line).
extern const char kRpmPackageQueryFormat[];

struct RpmPackageFields {
    // The PackageField texts as rpm gives them ("(none)" for a missing tag).
    std::string texts[6];
    uint64_t size = 0;
    std::vector<std::string> requirements;  // in rpm's order
    std::vector<PackageConflict> conflicts;
};

// Reads the output of a query with kRpmPackageQueryFormat; false, with `fields` empty, when it is
// not such output.
bool ReadRpmPackageFields(const std::string& output, RpmPackageFields& fields);
