// The allocator of the variants' texts: the string objects that TString and TIdentifier values
// own are taken and given back only here.
#pragma once

#include <string>

#include "processor/string.h"

namespace Processor {

// A new string object holding a copy of the text; the caller gives it back with the matching
// Free function.
String* AllocString(const icu::UnicodeString& text);
std::string* AllocNarrowString(const char* text);
void FreeString(String* text) noexcept;
void FreeNarrowString(std::string* text) noexcept;

}  // namespace Processor
