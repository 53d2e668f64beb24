// The product's private RPM database, used where the system's packages are not managed by rpm:
// "<private dir>/.rpmdb", found there or in a home directory and copied into place.
#pragma once

#include <string>

// `directory`, a "/" unless it is empty or ends in one, and ".rpmdb".
std::string RpmDbPath(const std::string& directory);

// True when RpmDbPath(directory) is a directory whose database knows the owner of the
// product's directory; false for a path with a '%', which rpm would expand as a macro.
bool HasProductRpmDb(const std::string& directory);

// Whether the database in `directory` may be trusted by root: the database directory and every
// entry in it owned by the expected owner, not writable by group or others, and no symbolic
// link among them.
bool IsTrustedRpmDb(const std::string& directory);

// Finds the private database, or copies the first trusted one of a home directory into the
// private directory. Failures are only logged.
void LocatePrivateRpmDb();
