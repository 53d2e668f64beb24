// The receiver of directory change notifications (i_dir::EnableNotification).
#pragma once

#include <atomic>
#include <cstdint>

class posix_dir;

// Reference-counted, so that the watcher thread and the registering thread may each drop their
// reference. It starts with one reference, its creator's.
class notification_sink {
public:
    void AddRef() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    // Called on the watcher thread when the directory's modification time changed. `dir` is a
    // temporary object for that directory, valid during the call; RearmNotification on it puts
    // the directory back on the watch list.
    virtual void OnChange(posix_dir* dir) = 0;

protected:
    notification_sink() = default;
    virtual ~notification_sink() = default;

private:
    std::atomic<int64_t> references_{1};
};
