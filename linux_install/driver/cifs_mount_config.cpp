/*
 * Scans a configuration file for one export line and appends it when the scan finds none, so that
 * a repeated call adds nothing.
 */
#include "linux_install/driver/cifs_mount_config.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr char kNoSmbfsLine[] = "export NOSMBFS=1\n";

}  // namespace

void AddNoSmbfsLine(const std::string& path) {
    // Mode "a+" creates a missing file, and writes go to its end.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "a+e"), fclose);
    if (!file) return;
    char line[4096];
    bool ends_line = true;
    while (fgets(line, sizeof line, file.get()) != nullptr) {
        if (strstr(line, kNoSmbfsLine) != nullptr) return;
        const size_t length = strlen(line);
        // The last piece read decides.
        ends_line = length == 0 || line[length - 1] == '\n';
    }
    // A last line without its line feed keeps its text.
    if (!ends_line) fputc('\n', file.get());
    fputs(kNoSmbfsLine, file.get());
}
