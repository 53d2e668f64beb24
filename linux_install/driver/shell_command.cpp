/*
 * Hands the command to NoteCommand before running it, then waits for the shell and logs the
 * result.
 */
#include "linux_install/driver/shell_command.h"

#include <cstdlib>

#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"

int RunShellCommand(const char* command) {
    NoteCommand(command);
    const int status = system(command);
    InstallerLog::Info("Launched '%s', exit status %d", command, status);
    return status;
}
