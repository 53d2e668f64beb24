// Catalog numbers of the messages of the snapshot module's installation.
#pragma once

#include <cstdint>

namespace KernelModuleMessage {

// "Installing Kernel Modules via Weak-Modules": the question's title and the console line.
constexpr uint32_t kWeakModules = 4425;
// The kernel sources are missing; printf text with the directory for "%s".
constexpr uint32_t kKernelSourcesMissing = 4426;
// The installation failed: send the log to the support.
constexpr uint32_t kInstallationFailed = 4427;
// "Failed to create temporary file '{0}': {1}"
constexpr uint32_t kTempFileFailed = 443;

}  // namespace KernelModuleMessage
