// Waiting until a FIFO that the scheduler reads becomes readable.
#pragma once

// Waits without a time limit, with poll, or with select when the setting
// UseSelectInsteadOfPoll is set and the descriptor fits a select set (below FD_SETSIZE): true
// once the descriptor is readable (or its writer has closed it), false when the wait fails.
bool WaitOnClientFifo(int fd);
// The same wait for at most `timeout_ms`: 1 readable, 0 not yet (also after a signal), -1 the
// wait failed.
int WaitOnClientFifoFor(int fd, int timeout_ms);
