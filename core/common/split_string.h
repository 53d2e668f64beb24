// Splitting a narrow text at a separator character.
#pragma once

#include <string>
#include <vector>

namespace Common {

// Appends every piece between separators to `pieces`, empty pieces included: "a,,b" gives
// "a", "" and "b"; a text without the separator gives itself; an empty text one empty piece.
void SplitString(const std::string& text, char separator, std::vector<std::string>& pieces);

}  // namespace Common
