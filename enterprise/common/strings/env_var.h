// Reads an environment variable as UTF-16.
#pragma once

#include <string>

namespace Common {

// An unset variable, or a value that is not valid UTF-8, gives an empty string.
std::u16string GetEnvVar(const std::u16string& name);

}  // namespace Common
