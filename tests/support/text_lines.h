// Splitting captured program output into lines.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// The lines of `text` without their line feeds; a last line without one counts too.
std::vector<std::string> SplitLines(const std::string& text);

// How often `what` (not empty) stands in `text`, overlapping occurrences included.
size_t CountOccurrences(const std::string& text, const std::string& what);

}  // namespace test_support
