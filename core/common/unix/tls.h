// Thread-local storage keys (POSIX keys).
#pragma once

#include <cstdint>

namespace Common::Tls {

using Key = int32_t;
constexpr Key OUT_OF_INDEXES = -1;

// A new key whose per-thread values are passed to `destructor` (or null); OUT_OF_INDEXES when
// the system has no key left.
Key CreateTlsKey(void (*destructor)(void*));
// True when the key was deleted; OUT_OF_INDEXES is reported and passed on all the same.
bool DeleteTlsKey(Key key);

}  // namespace Common::Tls
