// Processor::ProtectedObject: a base that owns one recursive mutex for the object's own state.
#pragma once

#include "core/common/unix/mutex.h"

namespace Processor {

class ProtectedObject {
public:
    ProtectedObject(const ProtectedObject&) = delete;
    ProtectedObject& operator=(const ProtectedObject&) = delete;

    void Lock() noexcept { mutex_.Lock(); }
    void Unlock() noexcept { mutex_.Unlock(); }

protected:
    ProtectedObject() = default;
    virtual ~ProtectedObject() = default;

private:
    Common::Mutex mutex_;
};

}  // namespace Processor
