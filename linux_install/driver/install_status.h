// What the post-install steps of one run left behind for the final summary and the exit status:
// the status word, in which a cleared bit marks a failed step, and what was detected on the
// machine once the agent service was running.
#pragma once

#include <cstdint>

// Every bit set at start; a step clears its bit when it fails. Bits without a step stay set.
extern uint32_t InstallStatus;
// Set only after the agent service started: a packet filter is active, and another backup agent's
// configuration is present.
extern bool firewallDetected;
extern bool r1softDetected;

namespace InstallStatusBit {

constexpr uint32_t kAgentStarted = 0x1;
constexpr uint32_t kSnapshotModuleBuilt = 0x2;
constexpr uint32_t kSnapshotModuleLoaded = 0x4;
constexpr uint32_t kZvsStarted = 0x8;
constexpr uint32_t kRsmStarted = 0x10;
constexpr uint32_t kRegistered = 0x20;
constexpr uint32_t kStorageServerStarted = 0x40;
constexpr uint32_t kVirtualizationSupported = 0x200;

}  // namespace InstallStatusBit

constexpr uint32_t kInstallStatusAllDone = 0xFFFFFFFF;
