// The program's own executable path, and the path joining that resolves "." and "..".
#pragma once

#include <string>

namespace Common {

// The absolute path of the executable, or empty when it cannot be found.
std::string GetModulePath();
// GetModulePath with each byte widened; bytes 0x80 and above become U+F800 + byte, as in the
// file-name encoding, so the path converts back to the same bytes.
std::u16string GetModulePathW();
// The part of GetModulePath after its last '/'.
std::string GetProgramName();
// Appends a '/'-separated path to `path`, resolving "." and ".."; a leading '/' restarts at "/".
void AppendPathNormalized(std::string& path, const char* relative);

}  // namespace Common
