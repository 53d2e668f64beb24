// RegistrySaveStatus: how the saves of one registry tree end. A tree writes a changed file when
// the last handle into that file is released, in a destructor that has nobody to return to; the
// save reports its failure here instead, so that whoever opened the tree learns, once every
// handle of it is gone, whether all its changes reached the disk.
#pragma once

#include "core/common/error.h"

namespace Common {

class RegistrySaveStatus {
public:
    // Keeps the first failure.
    void Report(const Error& error) {
        if (!error_.Failed()) error_ = error;
    }
    // The first failed save, or the empty error when every save succeeded.
    const Error& GetError() const { return error_; }

private:
    Error error_;
};

}  // namespace Common
