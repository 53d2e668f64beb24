// Opening the scheduler's named pipes for writing. The folders that hold them are shared with
// the scheduler's other users, so whatever stands at a pipe's name is never followed, waited on
// or written unless it is a FIFO.
#pragma once

#include <string>

// Opens the FIFO at `path` for writing without blocking and close-on-exec, never through a link:
// 0 with the descriptor in `fd`, ENXIO when no process has it open for reading, EINVAL when
// the entry is not a FIFO, or the errno of the failed open.
int OpenPipeForWriting(const std::string& path, int& fd);
