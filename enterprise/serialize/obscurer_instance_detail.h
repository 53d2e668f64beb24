// Test seam: the process-wide text obscurer made at start-up and its thread-local key.
#pragma once

#include "core/common/unix/tls.h"
#include "enterprise/serialize/obscurer.h"

namespace Serialization::detail {

const Obscurer* GetProcessObscurer();
Common::Tls::Key GetProcessObscurerKey();

}  // namespace Serialization::detail
