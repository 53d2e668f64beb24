// Message templates of the TextFormat library filled with one text.
#pragma once

#include <string>

// `pattern` with its placeholder {0} replaced by `argument`.
std::u16string FormatMessageWithString(const std::u16string& pattern,
                                       const std::u16string& argument);
