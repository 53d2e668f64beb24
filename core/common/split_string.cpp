/*
 * Cuts a text at each separator in one forward scan, appending to the caller's vector without
 * clearing it; a trailing separator leaves a last empty piece.
 */
#include "core/common/split_string.h"

namespace Common {

void SplitString(const std::string& text, char separator, std::vector<std::string>& pieces) {
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            return;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace Common
