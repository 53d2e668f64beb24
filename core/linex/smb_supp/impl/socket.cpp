/*
 * Closes the descriptor at most once, with -1 marking it closed.
 */
#include <unistd.h>

#include "core/linex/smb_supp/stream_socket.h"

void Socket::Close() {
    if (descriptor_ == -1) return;
    close(descriptor_);
    descriptor_ = -1;
}
