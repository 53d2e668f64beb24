// Test-only seam of the product directories: the maker's base directory in place of
// "/usr/lib/<brand>", so that tests reach fake agent tools.
#pragma once

namespace Driver::detail {

// `directory` must stay valid while it is in use; null goes back to the real one.
void SetBaseDirectoryForTesting(const char* directory);

}  // namespace Driver::detail
