// The scheduler's named pipes from the writing side. The folders that hold them are shared with
// the scheduler's other users, so whatever stands at a pipe's name is never followed, waited on
// or written unless it is a FIFO; and a reader that has gone never costs the writer a SIGPIPE.
#pragma once

#include <cstddef>
#include <string>

// Opens the FIFO at `path` for writing without blocking and close-on-exec, never through a link:
// 0 with the descriptor in `fd`, ENXIO when no process has it open for reading, EINVAL when
// the entry is not a FIFO, or the errno of the failed open.
int OpenPipeForWriting(const std::string& path, int& fd);

// Writes the bytes (at most PIPE_BUF, so that they arrive whole) in one write: 0, EPIPE when
// no reader is left, or the errno of the write. The SIGPIPE that a write to a pipe without
// reader raises is taken before the signal mask comes back, unless one was pending already.
int WritePipeMessage(int fd, const void* bytes, size_t length);
