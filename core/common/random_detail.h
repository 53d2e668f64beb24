// Test seam of the random devices.
#pragma once

namespace Common::detail {

// Replaces the device paths; takes effect only for a device not used yet in this process.
// The texts must stay valid until exit.
void SetRandomDevicePaths(const char* strong, const char* weak);

}  // namespace Common::detail
