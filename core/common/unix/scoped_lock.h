// Holds a lock (Common::Mutex, Common::StaticMutex) for the lifetime of a scope.
#pragma once

#include "core/common/noncopyable.h"

namespace Common {

template <typename Lockable>
class ScopedLock : private NonCopyable {
public:
    explicit ScopedLock(Lockable& lock) noexcept : lock_(lock) { lock_.Lock(); }
    ~ScopedLock() { lock_.Unlock(); }

private:
    Lockable& lock_;
};

}  // namespace Common
