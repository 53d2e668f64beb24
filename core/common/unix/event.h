// Common::Event: an auto-reset or manual-reset event with a timed wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/common/noncopyable.h"
#include "core/common/unix/mutex.h"

namespace Common {

class Event;
namespace detail {
size_t GetEventWaiterCount(Event& event);
}

class Event : private NonCopyable {
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;

    explicit Event(bool manual_reset = false, bool initially_signaled = false) noexcept;
    ~Event();

    void Set() noexcept;
    void Reset() noexcept;
    // True when the event was taken, false on time-out. kInfinite waits without limit; 0 polls.
    bool Wait(uint32_t millisec) noexcept;
    bool Wait() noexcept { return Wait(kInfinite); }

private:
    friend size_t detail::GetEventWaiterCount(Event& event);
    struct Waiter;
    struct Data {
        Mutex mutex;  // guards every other field
        // Blocking waiters in order of arrival; created by the first wait that blocks.
        std::vector<Waiter*>* Waiters;
        bool manual_reset;
        bool signaled;
    };
    Data EVENT_DATA;
};

}  // namespace Common
