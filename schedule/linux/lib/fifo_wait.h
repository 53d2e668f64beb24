// Waiting, without a time limit, until a FIFO that the scheduler reads becomes readable.
#pragma once

// Waits with poll, or with select when the setting UseSelectInsteadOfPoll is set and the
// descriptor fits a select set (below FD_SETSIZE): true once the descriptor is readable (or
// its writer has closed it), false when the wait fails.
bool WaitOnClientFifo(int fd);
