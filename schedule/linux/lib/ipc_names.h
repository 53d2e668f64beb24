// The files of the scheduler's mutexes and servers in "waitdata": mutex n is the lock file
// "mutexes/<n>", server n the lock file "servers/<n>/server", and a client waiting for server
// n listens on the FIFO "servers/<n>/client.fifo.<process id>".
#pragma once

#include <cstdint>
#include <string>

void GetMutexName(int32_t number, std::string& path);
void GetServerDir(int32_t number, std::string& path);
std::string GetServerFileName(int32_t number);
// With the process id of the scheduler's interface (0 before its initialisation).
void GetFifoName(int32_t number, std::string& path);

// Whether a server folder's entry is a client's pipe ("client.fifo.", then the client's process
// id; 0 when no number follows).
bool ParseClientPipeName(const std::string& name, int32_t& pid);
