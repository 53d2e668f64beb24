// The errno behind an error of the file layer.
#pragma once

#include "core/common/error.h"

namespace test_support {

// The errno of the first POSIX record of the chain, or -1 when there is none.
inline int PosixCause(const Common::Error& error) {
    for (const Common::ErrorInfo* r = error.GetHead(); r != nullptr; r = r->next)
        if (r->code == Common::kPosixErrorCode) return static_cast<int>(r->size);
    return -1;
}

}  // namespace test_support
