/*
 * Wraps POSIX thread-specific keys, folding creation errors into OUT_OF_INDEXES.
 */
#include <pthread.h>

#include "core/common/safe_assert.h"
#include "core/common/unix/tls.h"

namespace Common::Tls {

Key CreateTlsKey(void (*destructor)(void*)) {
    pthread_key_t key;
    if (pthread_key_create(&key, destructor) != 0) return OUT_OF_INDEXES;
    return static_cast<Key>(key);
}

// Runs no destructors: values that threads still hold under the key are left to the caller to
// release.
bool DeleteTlsKey(Key key) {
    COMMON_SAFE_ASSERT(key != Common::Tls::OUT_OF_INDEXES, "core/common/unix/tls_unix", 29);
    return pthread_key_delete(static_cast<pthread_key_t>(key)) == 0;
}

}  // namespace Common::Tls
