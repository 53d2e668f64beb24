/*
 * Starts shell commands with their output on a stream; the reading variant drains that stream,
 * then closes it to learn the exit code.
 */
#include "linux_install/driver/launch_pipe.h"

#include <cerrno>
#include <cstring>

#include "core/linex/popen.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"

namespace {

constexpr size_t kPieceSize = 4095;

}  // namespace

FILE* LaunchPipe(const std::string& command) {
    InstallerLog::Info("Launching '%s'.", command.c_str());
    NoteCommand(command);
    FILE* stream = LinuxEx::POpen(command);
    if (stream == nullptr)
        InstallerLog::Error("Can't run '%s': %s", command.c_str(), strerror(errno));
    return stream;
}

// When the command cannot start, `output` is empty and `exit_code` keeps the caller's value.
bool ReadPipeCommand(const std::string& command, std::string& output, int& exit_code) {
    output.clear();
    FILE* stream = LaunchPipe(command);
    if (stream == nullptr) return false;
    // The whole output is kept: the texts the callers look for may lie anywhere in it.
    char piece[kPieceSize];
    size_t length;
    while ((length = fread(piece, 1, sizeof piece, stream)) != 0) output.append(piece, length);
    // Closed only after the output has ended: a command still writing to a closed pipe can be
    // killed by SIGPIPE.
    exit_code = LinuxEx::PClose(stream);
    return true;
}
