/*
 * Shares one file's record locks between the threads and descriptors of this process. POSIX record
 * locks belong to the process: they do not conflict inside it, and closing any descriptor of the
 * file drops them all. So LockRegion first settles a request against the Regions table, queueing
 * in waiters_ if it must, and only then asks the system through SysLockOp. Release parks a
 * descriptor in pools_ while other regions remain, and TakePooled reuses it. The object's mutex
 * guards the table, the queue and the pools.
 */
#include "core/linex/file_object.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/common/safe_assert.h"
#include "core/linex/filelock_trace.h"

namespace LinuxEx {

namespace {

constexpr char kSourceFile[] = "core/linex/filelock";

// On Linux the access modes are 0, 1 and 2, so read-only, write-only and read-write descriptors
// get pools 0, 1 and 2.
int PoolIndex(int flags) { return (flags & O_RDWR) ? 2 : (flags & O_WRONLY); }

class ObjectLock {
public:
    explicit ObjectLock(FileObject& object) : object_(object) { object_.Lock(); }
    ~ObjectLock() { object_.Unlock(); }
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;

private:
    FileObject& object_;
};

}  // namespace

FileObject::FileObject() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive because Release calls UnlockRegion with the mutex already held.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

FileObject::~FileObject() {
    COMMON_SAFE_ASSERT(RefCount == 0, kSourceFile, 160);
    CloseFds();
    pthread_mutex_destroy(&mutex_);
}

int FileObject::TakePooled(int flags) {
    ObjectLock lock(*this);
    std::deque<int>& pool = pools_[PoolIndex(flags)];
    if (pool.empty()) return -1;
    const int fd = pool.front();
    pool.pop_front();
    COMMON_SAFE_ASSERT(fd >= 0, kSourceFile, 860);
    // A pooled descriptor keeps the offset of its last use, so it is rewound before it is handed
    // out.
    const off_t res = lseek(fd, 0, SEEK_SET);
    COMMON_SAFE_ASSERT(res == 0, kSourceFile, 862);
    return fd;
}

void FileObject::ReturnPooled(int fd, int flags) {
    ObjectLock lock(*this);
    pools_[PoolIndex(flags)].push_front(fd);
}

// The owner is not considered: a descriptor's own exclusive region conflicts with its next
// request on an overlapping range.
bool FileObject::IsRangeLockable(const FileRegion& reg, LockType type) {
    COMMON_SAFE_ASSERT(reg.Start >= 0, kSourceFile, 300);
    COMMON_SAFE_ASSERT(reg.Len > 0, kSourceFile, 301);
    COMMON_SAFE_ASSERT(reg.OwnerFd >= 0, kSourceFile, 302);
    COMMON_SAFE_ASSERT(type != LOCK_NONE, kSourceFile, 303);
    bool lockable = true;
    FindOverlapRange(Regions, reg.Start, reg.Len,
                     [&](const FileRegion& region, const RegionState& state) {
                         COMMON_SAFE_ASSERT(region.Start >= 0, kSourceFile, 306);
                         COMMON_SAFE_ASSERT(region.Len > 0, kSourceFile, 307);
                         COMMON_SAFE_ASSERT(region.OwnerFd > -1, kSourceFile, 308);
                         COMMON_SAFE_ASSERT(state.Type != LOCK_NONE, kSourceFile, 309);
                         // Only shared against shared passes. Each call overwrites the verdict, so
                         // the scan has to stop at the first conflict. With a shared lock on bytes
                         // 0 to 99, a shared request for 50 to 149 passes and an exclusive one
                         // fails.
                         lockable = type != LOCK_EXCLUSIVE && state.Type == LOCK_SHARED;
                         return lockable;
                     });
    return lockable;
}

RegionState& FileObject::AddRegionLock(const FileRegion& region, LockType type) {
    // Creates an entry of type LOCK_NONE when the region is new. The owner is part of the key, so
    // the count rises only when the same descriptor repeats the same range.
    RegionState& st = Regions[region];
    if (st.Type == LOCK_NONE) {
        COMMON_SAFE_ASSERT(st.LockCount == 0, kSourceFile, 340);
        st.Type = type;
        st.LockCount = 1;
        return st;
    }
    COMMON_SAFE_ASSERT(st.Type == LOCK_SHARED && type == LOCK_SHARED, kSourceFile, 345);
    ++st.LockCount;
    return st;
}

// Removing a region may let the oldest waiter that no longer conflicts go; its region is
// recorded here, before it wakes, so that no later request can take it first.
void FileObject::RemoveRegionLock(const FileRegion& region) {
    const RegionMap::iterator it = Regions.find(region);
    if (!COMMON_SAFE_ASSERT(it != Regions.end(), kSourceFile, 370)) return;
    RemoveRegionLock(it);
}

void FileObject::RemoveRegionLock(RegionMap::iterator it) {
    COMMON_SAFE_ASSERT(it->second.Type != LOCK_NONE, kSourceFile, 371);
    COMMON_SAFE_ASSERT(it->second.LockCount == 1, kSourceFile, 372);
    Regions.erase(it);
    for (auto waiter = waiters_.begin(); waiter != waiters_.end(); ++waiter) {
        if (!IsRangeLockable(waiter->Region, waiter->Type)) continue;
        AddRegionLock(waiter->Region, waiter->Type);
        *waiter->Granted = true;
        // The waiter's condition and flag live on its own stack. They are still valid here because
        // it cannot leave pthread_cond_wait before the mutex is released.
        pthread_cond_signal(waiter->Condition);
        waiters_.erase(waiter);
        return;
    }
}

// Returns 0, or -1 with errno set. The caller must not hold the object's mutex: the wait and the
// Unlock below give up just one level of it, and other threads would stay shut out.
int FileObject::LockRegion(int owner, int64_t start, int64_t length, LockType type, bool wait) {
    TraceCalled("LockRegion", owner);
    const FileRegion region(start, length, owner);
    ObjectLock lock(*this);
    RegionState curr;
    if (IsRangeLockable(region, type)) {
        curr = AddRegionLock(region, type);
    } else if (!wait) {
        errno = EAGAIN;
        TraceFailure("LockRegion", 472, owner);
        return -1;
    } else {
        pthread_cond_t condition;
        if (const int error = pthread_cond_init(&condition, nullptr); error != 0) {
            errno = error;
            return -1;
        }
        bool granted = false;
        // The loop tests the flag, not the wake-up itself, since pthread_cond_wait may return
        // without a signal.
        waiters_.push_back(LockWaiter{region, type, &condition, &granted});
        while (!granted) pthread_cond_wait(&condition, &mutex_);
        pthread_cond_destroy(&condition);
        // The thread that granted the request recorded the region.
        const auto held = Regions.find(region);
        if (held != Regions.end()) curr = held->second;
    }
    COMMON_SAFE_ASSERT(curr.Type != LOCK_NONE, kSourceFile, 495);
    // A repeated shared lock of the same region costs no system call.
    if (curr.LockCount >= 2) return 0;

    // F_SETLK does not block, so the mutex can stay held. On failure the reserved region is taken
    // back, with errno saved across the calls that may change it.
    if (!wait) {
        if (SysLockOp(owner, start, length, type, false) == 0) return 0;
        const int error = errno;
        RemoveRegionLock(region);
        errno = error;
        TraceFailure("LockRegion", 509, owner);
        return -1;
    }
    // The region is reserved in the table; the system lock may block on another process.
    Unlock();
    const int result = SysLockOp(owner, start, length, type, true);
    const int error = errno;
    Lock();
    if (result == 0) return 0;
    RemoveRegionLock(region);
    errno = error;
    TraceFailure("LockRegion", 522, owner);
    return -1;
}

int FileObject::UnlockRegion(int owner, int64_t start, int64_t length) {
    TraceCalled("UnlockRegion", owner);
    ObjectLock lock(*this);
    // The range must be that of an earlier lock: after locking 100 bytes from 0, unlocking 50 from
    // 0 gives EINVAL.
    const auto it = Regions.find(FileRegion(start, length, owner));
    if (it == Regions.end()) {
        errno = EINVAL;
        TraceFailure("UnlockRegion", 536, owner);
        return -1;
    }
    COMMON_SAFE_ASSERT(it->second.LockCount > 0, kSourceFile, 540);
    COMMON_SAFE_ASSERT(it->second.Type != LOCK_NONE, kSourceFile, 541);
    if (it->second.LockCount >= 2) {
        --it->second.LockCount;
        return 0;
    }
    // RemoveRegionLock comes last: it erases the entry behind `it` and may hand the range to a
    // waiter at once.
    DoUnlockRegion(owner, start, length, it->second.Type);
    RemoveRegionLock(it);
    return 0;
}

bool FileObject::Release(int fd, int flags) {
    ObjectLock lock(*this);
    COMMON_SAFE_ASSERT(RefCount > 0, kSourceFile, 1010);
    // Every count of every region: a shared region taken n times goes at once.
    std::vector<FileRegion> owned;
    // The keys are copied first because UnlockRegion erases from the map being walked.
    for (const auto& entry : Regions)
        if (entry.first.OwnerFd == fd) owned.push_back(entry.first);
    for (const FileRegion& region : owned) {
        const auto it = Regions.find(region);
        if (it == Regions.end()) continue;
        // Makes UnlockRegion take its full path instead of only lowering the count.
        it->second.LockCount = 1;
        const int res = UnlockRegion(fd, region.Start, region.Len);
        COMMON_SAFE_ASSERT(res == 0, kSourceFile, 1020);
    }
    // What is left belongs to other descriptors, including a waiter granted by the loop above.
    if (!Regions.empty()) {
        // Closing it would drop the locks the other descriptors hold on the file.
        COMMON_SAFE_ASSERT(RefCount > 1, kSourceFile, 1030);
        pools_[PoolIndex(flags)].push_back(fd);
    } else {
        CloseFds();
        TraceCalled("ReleaseDescriptor", fd);
        const int res = close(fd);
        COMMON_SAFE_ASSERT(res == 0, kSourceFile, 1040);
    }
    --RefCount;
    return RefCount == 0;
}

// Needs the mutex or sole use of the object, and no region held, since each close drops the
// process's locks on the file.
void FileObject::CloseFds() {
    for (std::deque<int>& pool : pools_) {
        for (const int fd : pool) {
            TraceCalled("CloseFds", fd);
            const int res = close(fd);
            COMMON_SAFE_ASSERT(res == 0, kSourceFile, 1060);
        }
        pool.clear();
    }
}

int FileObject::SysLockOp(int fd, int64_t start, int64_t length, LockType type, bool wait) {
    TraceCalled("SysLockOp", fd);
    struct flock lock = {};
    lock.l_type = type == LOCK_NONE ? F_UNLCK : type == LOCK_SHARED ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    // For fcntl a length of 0 reaches to the end of the file however far it grows. Only start 0
    // with kWholeFileLength is mapped to it.
    lock.l_len = start == 0 && length == kWholeFileLength ? 0 : length;
    TraceFlock(lock);
    if (fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock) == 0) return 0;
    if (TraceEnabled(kTraceCalls)) {
        const int error = errno;
        // F_GETLK overwrites the structure with the lock in the way, hence the copy. It may also
        // change errno, which the caller reads.
        struct flock busy = lock;
        if (fcntl(fd, F_GETLK, &busy) == 0) TraceBusyLock(busy);
        errno = error;
    }
    return -1;
}

}  // namespace LinuxEx
