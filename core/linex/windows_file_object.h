// The lock back end of CIFS files in the program's own mount directories: fcntl record locks,
// each region released directly.
#pragma once

#include "core/linex/file_object.h"

namespace LinuxEx {

class WindowsFileObject : public FileObject {
protected:
    void DoUnlockRegion(int owner, int64_t start, int64_t length, LockType type) override;
};

}  // namespace LinuxEx
