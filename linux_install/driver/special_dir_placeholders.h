// Placeholders through which a string registry entry names a directory of this machine, such as
// "[CommonAppDataFolder]" for the common application data directory. The table is filled once
// per run, before the first entry is written, and kept until exit.
#pragma once

#include <string>

// Registers "[CommonAppDataFolder]" as the common application data directory ("/var/lib/"). A
// placeholder registered before keeps its directory; a directory that cannot be found registers
// nothing. Never fails.
void RegisterSpecialDirPlaceholders();

// `value` with the first occurrence of the first registered placeholder that it holds (in the
// order of the placeholders' texts) replaced by its directory and then every backslash turned
// into a slash; `value` itself when it holds none.
std::u16string ReplaceSpecialDirPlaceholder(const std::u16string& value);
