// What the rpm benchmarks share: their folder, their tiny packages and the check between their
// rounds.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_rounds.h"
#include "tools/rpmbuild/rpm_build.h"

namespace bench {

// The number of packages rpm lists in the database at `db`.
inline size_t CountInstalledRpms(const std::string& db) {
    FILE* list = popen(("rpm -qa --dbpath " + db + " 2>/dev/null").c_str(), "r");
    Require(list != nullptr, "rpm -qa");
    size_t lines = 0;
    for (int c; (c = fgetc(list)) != EOF;) lines += c == '\n';
    pclose(list);
    return lines;
}

// A new folder "/tmp/<name>-XXXXXX" with "rpms" in it; HOME points there, because Debian's rpm
// keeps a default database in the home directory and the real one must stay untouched.
inline std::string MakeRpmBenchFolder(const std::string& name) {
    std::string folder = "/tmp/" + name + "-XXXXXX";
    Require(mkdtemp(folder.data()) != nullptr, "mkdtemp");
    setenv("HOME", folder.c_str(), 1);
    std::filesystem::create_directories(folder + "/rpms");
    return folder;
}

// Package `index` of a benchmark: "vt-bench-<index>" 1.0-1.
inline rpmbuild::RpmPackage BenchRpm(int index, const std::string& description) {
    rpmbuild::RpmPackage rpm;
    rpm.name = "vt-bench-" + std::to_string(index);
    rpm.version = "1.0";
    rpm.release = "1";
    rpm.summary = "Benchmark package";
    rpm.description = description;
    return rpm;
}

}  // namespace bench
