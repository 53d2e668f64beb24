// The lock back end of other CIFS files: flock on the whole file, no byte ranges.
#pragma once

#include "core/linex/windows_file_object.h"

namespace LinuxEx {

class WindowsFileObjectNoRanges : public WindowsFileObject {
protected:
    int SysLockOp(int fd, int64_t start, int64_t length, LockType type, bool wait) override;
};

}  // namespace LinuxEx
