// The expansion of substitution references over a map of names, and the settings' map.
#pragma once

#include <cstdint>
#include <map>
#include <string>

using SubstitutionMap = std::map<std::u16string, std::u16string>;

// The substitutions of the settings (loaded first).
const SubstitutionMap& GetSubstitutions();

// GetSubstitute over `substitutions`.
uint32_t ExpandSubstitutes(const char16_t* text, std::u16string& output, int depth,
                           const SubstitutionMap& substitutions);
