// Test-only seam of the temporary resources: the directory that stands for "/tmp".
#pragma once

namespace Driver::detail {

// `parent` must stay valid while it is in use; null goes back to "/tmp".
void SetTempResourcesParentForTesting(const char16_t* parent);

}  // namespace Driver::detail
