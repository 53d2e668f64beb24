// Directory change notification: one process-wide watcher thread polls the modification time of
// every registered POSIX directory in turn and reports a change once, until it is re-armed.
#pragma once

#include <cstdint>

// One per registered directory, shared by the registering directory object and the temporary
// ones handed to the sink.
struct NotificationRecord;

namespace detail {

// How long the watcher waits between two looks when `count` directories are registered: each
// is looked at about once per second, but never more often than every 100 ms in all.
uint32_t NotificationWaitMilliseconds(uint32_t count);

}  // namespace detail
