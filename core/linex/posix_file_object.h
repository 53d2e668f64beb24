// The lock back end of local and network file systems other than CIFS: fcntl record locks,
// released subtractively because a POSIX unlock also drops what other descriptors of this
// process hold on the range.
#pragma once

#include "core/linex/file_object.h"

namespace LinuxEx {

class PosixFileObject : public FileObject {
protected:
    void DoUnlockRegion(int owner, int64_t start, int64_t len, LockType type) override;
};

}  // namespace LinuxEx
