// Shell commands of the setup steps whose outcome is only logged or tested for success.
#pragma once

// Runs the command through the C library's system() and logs "Launched '<command>', exit
// status <status>". Returns system()'s raw wait status (an exit status of 3 is 768; -1 when no
// shell could be started).
int RunShellCommand(const char* command);
