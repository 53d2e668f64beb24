#include "linux_install/driver/firewall.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "linux_install/engine/system_paths.h"

namespace {

// The first line of the file without its line feed; empty when the file cannot be read.
std::string FirstLine(const char* path) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(SystemPath(path).c_str(), "re"), fclose);
    char line[4096];
    if (!file || fgets(line, sizeof line, file.get()) == nullptr) return "";
    line[strcspn(line, "\n")] = '\0';
    return line;
}

}  // namespace

bool DetectFirewall() {
    std::string line = FirstLine("/proc/net/ip_tables_names");
    if (line.empty()) line = FirstLine("/proc/net/ip6_tables_names");
    return !line.empty();
}
