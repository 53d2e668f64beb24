// Error codes and catalog messages of the child-process library (facility 0x25D).
#pragma once

#include <cstdint>

namespace ChildProcess {

constexpr uint32_t kErrorBadHandleMode = 0x25D0001;  // no message text
constexpr uint32_t kErrorPlatformCall = 0x25D0002;   // "cmdline", "libcCall", maybe "file"
constexpr uint32_t kErrorEmptySink = 0x25D0003;
constexpr uint32_t kErrorCommunication = 0x25D0004;
constexpr uint32_t kErrorCommandLine = 0x25D0005;  // "cmdline"

constexpr uint32_t kMessageCommandLine = 329;
constexpr uint32_t kMessageCommunication = 330;
constexpr uint32_t kMessageEmptySink = 331;
constexpr uint32_t kMessagePlatformCall = 332;

}  // namespace ChildProcess
