// The `crontab` program as the scheduler runs it for one user: reading the crontab ("-l") and
// installing a new one ("-") through the shell. A user name reaches a command only when it is a
// plain account name.
#pragma once

#include <cstdint>
#include <string>

// Letters, digits, ".", "_" and "-", optionally ending in "$", and not starting with "-".
bool IsPlainUserName(const std::string& user);

// "<crontab> -l " ("-u <user>" when isRoot answers true) " 2> /dev/null".
std::string CrontabReadCommand(const std::string& user);
// "<crontab> - " (" -u <user>" when isRoot answers true) " 2> /dev/null".
std::string CrontabWriteCommand(const std::string& user);

// Runs the read command: 0 with the crontab's text when it exits with status 0; 0 with an empty
// text when it fails and a second `crontab -l` says on its standard error that the user has no
// crontab; 2 when it cannot be started; 127 for any other failure.
// `command` receives the read command.
uint32_t ReadCrontab(const std::string& user, std::string& text, std::string& command);
// Runs the write command with `text` on its standard input: 0 when it exits with status 0, 2
// when it cannot be started, 127 otherwise (also when it stops reading early). `command`
// receives the write command.
uint32_t WriteCrontab(const std::string& user, const std::string& text, std::string& command);
