// Words in the single-quote form of rpm's ":shescape" output ('it'\''s'), so that one query can
// hand over texts of any bytes, line breaks and blanks included, and still be split safely.
#pragma once

#include <string>
#include <vector>

struct ShellWord {
    std::string text;
    // True when the word held a quoted piece; rpm writes numbers and "(none)" bare.
    bool quoted = false;
};

// Splits `text` at white space outside quotes; within a word, a '...' piece is taken as it
// stands and a backslash takes the next character as it stands. False when a quote is left
// open or a backslash ends the text.
bool ReadShellWords(const std::string& text, std::vector<ShellWord>& words);
