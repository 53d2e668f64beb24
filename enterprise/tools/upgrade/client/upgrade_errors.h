// The errors of the upgrade-tool client (facility 0x28C) and the joining of error chains.
#pragma once

#include <cstdint>
#include <string>

#include "core/common/error.h"

namespace EnterpriseUpgrade {

// "At exit details", with the parameters ExitCode (narrow) and Stderr (UTF-16).
constexpr uint32_t kErrorAtExitDetails = 0x28C0002;
// "Upgrade tool interrupted by explicit request from client side."
constexpr uint32_t kErrorInterrupted = 0x28C0003;
// "Some actions failed during upgrade tool execution."
constexpr uint32_t kErrorSomeActionsFailed = 0x28C0004;
// "Upgrade tool completed with unknown status."
constexpr uint32_t kErrorUnknownStatus = 0x28C0005;
// "Cannot resolve upgrade tool location."
constexpr uint32_t kErrorCannotResolveLocation = 0x28C0006;

// The source files that the client's error sites name.
inline constexpr char kApiSource[] = "enterprise/tools/upgrade/client/api";
inline constexpr char kIpcBridgeSource[] = "enterprise/tools/upgrade/client/ipc_bridge";

// One record of one of the codes above, other than 0x28C0002, with its text.
Common::Error MakeUpgradeError(uint32_t code, const Common::ErrorSite& site) noexcept;

// 0x28C0002: the exit code written as "%lli" and the tool's standard error.
Common::Error MakeExitDetails(int64_t exit_code, const std::u16string& standard_error,
                              const Common::ErrorSite& site) noexcept;

// The chain of `a` with the chain of `b` after the last record of `a` that carries a code; `a`
// when `b` is empty, `b` when `a` is empty. Neither chain is changed.
Common::Error AppendCause(const Common::Error& a, const Common::Error& b) noexcept;

}  // namespace EnterpriseUpgrade
