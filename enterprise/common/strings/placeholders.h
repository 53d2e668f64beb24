// Substitution of {N} placeholders by the N-th argument.
#pragma once

#include <string>
#include <vector>

namespace Common {

// Each {N} (ASCII digits) is replaced by argument N; inserted text is not scanned again. The
// first placeholder whose N has no argument, and every one after it, stays as it is.
std::string FormatPlaceholders(const std::string& pattern,
                               const std::vector<std::string>& arguments);
std::u16string FormatPlaceholdersW(const std::u16string& pattern,
                                   const std::vector<std::u16string>& arguments);

}  // namespace Common
