// The fixed places of the machine that the installer object and its phases look at ("/usr/lib",
// "/root/.rpmdb", "/lib/modules"), behind one prefix that the tests move into a temporary
// root.
#pragma once

#include <string>

// `path` (absolute) below the system root: the path itself unless a test moved the root.
std::string SystemPath(const std::string& path);
