// Processor::RefObject: the base of the library's reference-counted objects. The creator holds
// the first reference; the release that takes the count to zero ends the object.
#pragma once

#include <atomic>
#include <cstdint>

namespace Processor {

class RefObject {
public:
    RefObject() noexcept : refs_(1) {}
    RefObject(const RefObject&) = delete;
    RefObject& operator=(const RefObject&) = delete;

    void AddRef() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) LastRelease();
    }

protected:
    virtual ~RefObject() = default;
    // Called once, by the release that took the count to zero; deletes the object.
    virtual void LastRelease() { delete this; }

private:
    std::atomic<int64_t> refs_;
};

}  // namespace Processor
