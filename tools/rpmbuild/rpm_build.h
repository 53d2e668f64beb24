// Builds tiny real RPM packages with the system's rpmbuild: the package container's sample
// payload and the tests share it. A package carries a name, a version, a release, an
// architecture, texts, dependencies, scriptlets and optionally a few small files of its own.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace rpmbuild {

struct RpmPackage {
    std::string name;
    std::string version;
    std::string release;
    std::string arch = "noarch";
    std::string summary;      // one line
    std::string description;  // lines separated by '\n'
    std::vector<std::string> requirements;
    std::vector<std::string> provides;
    std::vector<std::string> conflicts;
    std::vector<std::string> obsoletes;
    // Scriptlet section ("pre", "post", "preun", "postun") and its shell text.
    std::vector<std::pair<std::string, std::string>> scriptlets;
    // Absolute path the file is installed at, and its content. Paths hold no blank or quote.
    std::vector<std::pair<std::string, std::string>> files;
    // The same for executable files (mode 0755).
    std::vector<std::pair<std::string, std::string>> programs;
};

// "<name>-<version>-<release>.<arch>.rpm", the name rpmbuild gives the file.
std::string RpmFileName(const RpmPackage& package);

// The recipe rpmbuild reads for the package. '%' in any text is written as "%%", so that no text
// expands a macro. Throws std::invalid_argument for a field rpmbuild would read differently than
// given (an empty name, version or release, a line break in a one-line field, a file path that
// is not absolute or holds a blank or quote).
std::string SpecText(const RpmPackage& package);

// Builds the package into `out_dir` with rpmbuild, which works in a new folder below
// `work_dir` that is removed afterwards; returns the path of the new file. Throws
// std::runtime_error with rpmbuild's output when the build fails.
std::string BuildRpm(const RpmPackage& package, const std::string& work_dir,
                     const std::string& out_dir);

}  // namespace rpmbuild
