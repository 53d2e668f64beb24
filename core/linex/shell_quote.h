// Quoting for "/bin/bash" "-c": the argument reaches the program as exactly one word,
// whatever bytes it holds.
#pragma once

#include <string>

namespace LinuxEx {

// 'text', each embedded single quote written as '\''.
std::string ShellQuote(const std::string& text);

// The text as it is when it is not empty and made only of [A-Za-z0-9/._+,:@%=-], characters
// that the shell never treats specially; else ShellQuote. Command lines then read as they are
// written for ordinary paths and names, and any other value still reaches the program as one
// word. A command's first word must still not read as an assignment ("NAME=value"): callers put
// absolute paths there.
std::string ShellQuoteIfNeeded(const std::string& text);

}  // namespace LinuxEx
