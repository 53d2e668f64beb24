// Copies of members of the resource archive: the run-time libraries that the installer preloads,
// the option and text-UI libraries that it binds, and files it installs, such as the package
// signing key.
#pragma once

#include <string>

// The environment variable HOME, or "/var/tmp" when it is unset.
std::string GetHomeDirectory();

// Copies the archive member `name` to `target` (null: `name`). A relative target is placed in
// the run's private directory below the home directory (resource_copies.h); an absolute one is
// made anew at that path (an entry under the name is removed, never followed). A member whose
// name holds ".so" is then, with `load`, opened by the dynamic loader with lazy binding (a
// failure is logged as "dlopen error: %s.") and deleted; without `load` it stays for its loader,
// which deletes it with RemoveResourceCopy. Any other copy gets mode 0644 when the name holds
// ".txt", else 0755.
//
// Returns the copy's path, or "" when the copy could not be made or written whole: then nothing
// of it stays, nothing is loaded and the failure is logged at error level with the system's
// text. A member the archive lacks ends the process with exit status 255, after the assertion
// report "resource.get()" and catalog message 444 with the name on standard error.
std::string ExtractResource(const char* name, const char* target, bool load);
