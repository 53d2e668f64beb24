// Quoting for "/bin/bash" "-c": the argument reaches the program as exactly one word,
// whatever bytes it holds.
#pragma once

#include <string>

namespace LinuxEx {

// 'text', each embedded single quote written as '\''.
std::string ShellQuote(const std::string& text);

}  // namespace LinuxEx
