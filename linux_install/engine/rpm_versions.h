// Version ranges as rpm reads them, so that a package named by a conflict is erased only when
// its installed version is one the conflict means.
#pragma once

#include <cstdint>
#include <string>

// rpm's comparison of two version or release texts: -1, 0 or 1.
int CompareRpmVersions(const std::string& left, const std::string& right);

// "[epoch:]version[-release]" against another; a missing epoch is 0, and the releases count
// only when both have one.
int CompareRpmEvr(const std::string& left, const std::string& right);

// Whether `installed` ("[epoch:]version-release", an epoch of "(none)" meaning none) lies in
// the range of a requirement or conflict: the sense bits of `flags` (2 less, 4 greater, 8
// equal) against `version`. No sense bits means every version.
bool IsInRpmRange(const std::string& installed, uint32_t flags, const std::string& version);
