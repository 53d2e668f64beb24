// The agent's registration tool and the qdm role script as the installer runs them: their
// argument vectors, started without a shell (a shell would show the secrets in its own command
// line), with the command line the log shows (each value quoted for the shell, every secret
// masked), and the runs with their log lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RegisterHelper;

struct ToolCommand {
    std::vector<std::string> argv;  // the program's path, then its arguments
    std::string logged;             // the command line with its secrets masked
    bool drop_loader_vars = false;  // LD_LIBRARY_PATH and LD_PRELOAD removed for the child
};

// "<base directory>/RegisterAgentTool/RegisterAgent".
std::string RegistrationToolPath();

ToolCommand MakeCredentialsRegisterCommand(const std::string& address, const std::string& login,
                                           const std::string& password);
ToolCommand MakeTokenRegisterCommand(const std::string& address, const std::string& token);
ToolCommand MakeUnregisterCommand(const std::string& service);
ToolCommand MakeQdmRoleCommand(const std::string& address, const std::string& login,
                               const std::string& password);

// Logs the masked command, runs it once and logs its status and output. The status is -1 when
// the command could not be run.
int32_t RunToolCommand(const ToolCommand& command, std::string& output);

// Runs a register command up to 16 times, pausing 10 seconds after each failure, with the
// registration's progress window (text UI) or dots (console). Returns the last status, with
// that run's output.
int32_t RunRegistrationAttempts(const ToolCommand& command, std::string& output);

// A registration by `helper`: the attempts, then `success_line` logged, or `failure_line` and the
// helper's error box for the last attempt. True when the tool finally exited with 0.
bool RunRegistration(RegisterHelper& helper, const ToolCommand& command, const std::string& address,
                     const char* success_line, const char* failure_line);

// Unregisters the agent's service `service` ("zvs" or "qsn"): true when the tool exited with 0.
bool UnregisterAgent(const std::string& service);
