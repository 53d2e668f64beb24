/*
 * Collects a command's whole output in memory before closing the stream and taking its exit
 * status.
 */
#include "linux_install/engine/command_output.h"

#include <cstdio>

#include "core/linex/popen.h"
#include "linux_install/engine/installer_log.h"

std::string ReadCommandOutput(const std::string& command_line, int* status) {
    FILE* stream = LinuxEx::POpen(command_line);
    if (stream == nullptr) {
        InstallerLog::Debug("POpen(%s) - failed!", command_line.c_str());
        if (status != nullptr) *status = -1;
        return std::string();
    }
    std::string output;
    // Blocks are appended by count, so zero bytes in the output reach the caller, although the
    // debug line below stops at the first one.
    char block[4096];
    size_t count;
    while ((count = fread(block, 1, sizeof block, stream)) > 0) output.append(block, count);
    const int result = LinuxEx::PClose(stream);
    if (status != nullptr) *status = result;
    InstallerLog::Debug("POpen(%s) -> (%s)", command_line.c_str(), output.c_str());
    return output;
}
