// One file's lock state in the byte-range lock layer: the regions held through each of its
// descriptors, the requests waiting for them, and the descriptors kept open for reuse. The
// back ends differ in how they take and release the system lock.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <deque>
#include <memory>

#include "core/linex/lock_type.h"
#include "core/linex/region_map.h"

namespace LinuxEx {

// A blocked request; the condition and the flag live on the waiting thread's stack.
struct LockWaiter {
    FileRegion Region;
    LockType Type;
    pthread_cond_t* Condition;
    bool* Granted;
};

class FileObject {
public:
    FileObject();
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;
    virtual ~FileObject();

    void Lock() { pthread_mutex_lock(&mutex_); }
    void Unlock() { pthread_mutex_unlock(&mutex_); }

    // With the global mutex held: the oldest kept descriptor of the access mode of flags,
    // positioned at offset 0, or -1.
    int TakePooled(int flags);
    void ReturnPooled(int fd, int flags);

    // Both with the object's mutex free; they return 0 or -1 with errno.
    int LockRegion(int owner, int64_t start, int64_t length, LockType type, bool wait);
    int UnlockRegion(int owner, int64_t start, int64_t length);

    // With the global mutex held: drops every lock of the descriptor, then closes it or keeps
    // it for reuse while other descriptors hold locks. True when no descriptor of the file is
    // handed out any more.
    bool Release(int fd, int flags);

    // Descriptors of this file that are handed out (pooled ones do not count).
    int64_t RefCount = 0;

protected:
    // Takes or releases (LOCK_NONE) the system lock: fcntl record locks.
    virtual int SysLockOp(int fd, int64_t start, int64_t length, LockType type, bool wait);
    // Releases the system lock of a region of `type` that is being removed.
    virtual void DoUnlockRegion(int owner, int64_t start, int64_t length, LockType type) = 0;

    RegionMap Regions;

private:
    bool IsRangeLockable(const FileRegion& reg, LockType type);
    RegionState& AddRegionLock(const FileRegion& region, LockType type);
    void RemoveRegionLock(const FileRegion& region);
    void RemoveRegionLock(RegionMap::iterator it);
    void CloseFds();

    pthread_mutex_t mutex_;  // recursive
    std::deque<int> pools_[3];
    std::deque<LockWaiter> waiters_;
};

// The back end for a file: fs_type is the f_type of statfs, path the name it was opened by.
std::unique_ptr<FileObject> CreateFileObject(long fs_type, const char* path);

}  // namespace LinuxEx
