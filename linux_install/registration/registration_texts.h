// The registration's catalog texts: for the console, and formatted with the TextFormat message
// format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text_format/value.h"

// The catalog message in the console charset (ConvertMessage), whole.
const char* ConsoleMessage(uint32_t message);

// Each byte as one UTF-16 code unit, as the registration's formatted texts take addresses.
std::u16string BytesToUtf16(const std::string& bytes);

// The catalog message formatted with `values` for its placeholders.
std::u16string FormatCatalogMessage(uint32_t message, const std::vector<TextFormat::Value>& values);
