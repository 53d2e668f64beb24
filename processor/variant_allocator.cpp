#include "processor/variant_allocator.h"

namespace Processor {

String* AllocString(const icu::UnicodeString& text) { return new String(text); }

std::string* AllocNarrowString(const char* text) { return new std::string(text ? text : ""); }

void FreeString(String* text) noexcept { delete text; }

void FreeNarrowString(std::string* text) noexcept { delete text; }

}  // namespace Processor
