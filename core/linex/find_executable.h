// The search for a program by name, with a per-process cache.
#pragma once

#include <string>

namespace LinuxEx {

// The full path of an executable of that name in the system directories ("/sbin/",
// "/usr/sbin/", "/usr/local/sbin/", "/bin/", "/usr/bin/", "/usr/local/bin/", "/lib/udev/"),
// then in PATH up to its first empty element; empty when there is none.
std::string FindExecutable(const std::string& name);

}  // namespace LinuxEx
