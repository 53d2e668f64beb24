/*
 * Cuts text into lines and counts substrings, for checks on captured output.
 */
#include "tests/support/text_lines.h"

#include <sstream>

namespace test_support {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t CountOccurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    // Moves on by one character, not by the match's length: "aa" is found 3 times in "aaaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace test_support
