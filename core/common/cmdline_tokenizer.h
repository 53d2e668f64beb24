// Splits one command line into arguments: blanks separate, quotes group, backslashes escape.
#pragma once

#include <cstdint>
#include <memory>

#include "core/common/token_enum.h"

namespace Common {

// A malformed command line (message 377).
constexpr uint32_t kCommandLineParseError = 10;

// Tokenizer modes.
constexpr int32_t kCommandLineShell = 1;  // POSIX shell rules: '...' and "...", backslash escapes
constexpr int32_t kCommandLineMsvc = 0;   // C run-time rules: "..." only; any other value too

// Throws Common::Error 10 on an unclosed quote or (shell rules) a trailing backslash.
std::unique_ptr<TokenEnumerator> TokenizeCommandLine(const char16_t* command_line, int32_t mode);

}  // namespace Common
