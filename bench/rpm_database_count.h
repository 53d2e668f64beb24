// What the rpm benchmarks check between their rounds.
#pragma once

#include <cstdio>
#include <string>

#include "bench/bench_rounds.h"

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

}  // namespace bench
