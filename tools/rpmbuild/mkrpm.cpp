// Builds one package of the package container's sample payload.
//
//   mkrpm OUT_DIR WORK_DIR NAME VERSION RELEASE ARCH SUMMARY DESCRIPTION
//
// The file is "<NAME>-<VERSION>-<RELEASE>.<ARCH>.rpm" in OUT_DIR; rpmbuild works below WORK_DIR.

#include <cstdio>
#include <exception>

#include "tools/rpmbuild/rpm_build.h"

int main(int argc, char** argv) {
    if (argc != 9) {
        std::fprintf(stderr,
                     "usage: mkrpm OUT_DIR WORK_DIR NAME VERSION RELEASE ARCH SUMMARY "
                     "DESCRIPTION\n");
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
        rpmbuild::BuildRpm(package, argv[2], argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkrpm: %s\n", e.what());
        return 1;
    }
    return 0;
}
