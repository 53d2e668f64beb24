// Builds one package of the package container's sample payload.
//
//   mkrpm OUT_DIR WORK_DIR NAME VERSION RELEASE ARCH SUMMARY DESCRIPTION [ITEM]...
//
// The file is "<NAME>-<VERSION>-<RELEASE>.<ARCH>.rpm" in OUT_DIR; rpmbuild works below WORK_DIR.
// Each ITEM adds to the package: "--file PATH=SOURCE" installs the content of the file SOURCE
// at PATH (mode 0644), "--program PATH=SOURCE" the same as an executable (mode 0755).

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tools/rpmbuild/rpm_build.h"

namespace {

// "PATH=SOURCE" as the path and SOURCE's content.
std::pair<std::string, std::string> Item(const std::string& item) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos) throw std::invalid_argument("no '=' in '" + item + "'");
    const std::string source = item.substr(equals + 1);
    std::ifstream in(source, std::ios::binary);
    if (!in.is_open()) throw std::runtime_error("cannot open " + source);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + source);
    return {item.substr(0, equals), content};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 9 || (argc - 9) % 2 != 0) {
        std::fprintf(stderr,
                     "usage: mkrpm OUT_DIR WORK_DIR NAME VERSION RELEASE ARCH SUMMARY "
                     "DESCRIPTION [--file PATH=SOURCE | --program PATH=SOURCE]...\n");
        return 1;
    }
    rpmbuild::RpmPackage package;
    package.name = argv[3];
    package.version = argv[4];
    package.release = argv[5];
    package.arch = argv[6];
    package.summary = argv[7];
    package.description = argv[8];
    try {
        for (int i = 9; i < argc; i += 2) {
            if (std::strcmp(argv[i], "--file") == 0) {
                package.files.push_back(Item(argv[i + 1]));
            } else if (std::strcmp(argv[i], "--program") == 0) {
                package.programs.push_back(Item(argv[i + 1]));
            } else {
                throw std::invalid_argument(std::string("unknown item ") + argv[i]);
            }
        }
        rpmbuild::BuildRpm(package, argv[2], argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkrpm: %s\n", e.what());
        return 1;
    }
    return 0;
}
