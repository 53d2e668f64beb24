/*
 * Splits text into words in one pass from left to right; quoted pieces, escaped characters and
 * bare characters that touch join into one word.
 */
#include "linux_install/engine/shell_words.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

bool ReadShellWords(const std::string& text, std::vector<ShellWord>& words) {
    words.clear();
    size_t at = 0;
    while (at < text.size()) {
        if (IsBlank(text[at])) {
            ++at;
            continue;
        }
        ShellWord word;
        while (at < text.size() && !IsBlank(text[at])) {
            // 'it'\''s' is read as the pieces it, ' and s, giving it's. A bare pair of quotes
            // still makes a word, empty but marked as quoted.
            if (text[at] == '\'') {
                const size_t end = text.find('\'', at + 1);
                // On failure the words finished earlier stay in the list.
                if (end == std::string::npos) return false;
                word.text.append(text, at + 1, end - at - 1);
                word.quoted = true;
                at = end + 1;
            } else if (text[at] == '\\') {
                if (at + 1 == text.size()) return false;
                word.text += text[at + 1];
                at += 2;
            } else {
                word.text += text[at++];
            }
        }
        words.push_back(std::move(word));
    }
    return true;
}
