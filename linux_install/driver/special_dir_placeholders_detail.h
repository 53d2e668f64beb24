// Test-only view of the placeholder table of the registry entries.
#pragma once

#include <map>
#include <string>

namespace Driver::detail {

// Placeholder text -> its directory, as registered so far.
const std::map<std::string, std::string>& GetSpecialDirPlaceholdersForTesting();
// Empties the table.
void ForgetSpecialDirPlaceholdersForTesting();

}  // namespace Driver::detail
