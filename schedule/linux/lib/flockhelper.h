// A whole-file advisory lock (flock) on a lock file named by its path: shared or exclusive,
// waiting or not. The file, and missing folders on its path, are made on the first lock; inside
// the scheduler's data folder whatever stands in their way (a file where a folder belongs, a
// link, FIFO or other entry where the lock file belongs) is replaced, outside it only missing
// folders are made. Folders are made with mode 0770, the file with 0660, less the umask.
// Locks answer 0 or the errno of the step that failed. One thread uses an object at a time; two
// objects on one path exclude each other like two processes.
#pragma once

#include <string>

#include "core/common/noncopyable.h"

class flockhelper : private Common::NonCopyable {
public:
    // Touches no file.
    explicit flockhelper(const std::string& path);
    // Closes the file, which releases the lock.
    virtual ~flockhelper();

    // 0 at once while the lock of that kind is held; a change of kind locks again.
    virtual int LockShared(bool wait);
    virtual int LockExclusive(bool wait);
    virtual int TryLockShared();
    virtual int TryLockExclusive();
    // Releases the lock and keeps the file open.
    virtual void Unlock();
    virtual void Close();
    // -1 while the file is not open.
    virtual int GetDescriptor();
    // 0 unlocked, 1 shared, 2 exclusive.
    virtual int GetState();

private:
    int OpenAndLock(bool wait, bool shared);
    // Opens the lock file, making it and its folders where needed: 0 or an errno.
    int Open();

    std::string path_;
    int descriptor_ = -1;
    int state_ = 0;
};
