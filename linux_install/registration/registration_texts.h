// The registration's catalog texts formatted with the TextFormat message format, and the
// console text of catalog messages (ConsoleMessage).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "linux_install/engine/console_message.h"
#include "text_format/value.h"

// Each byte as one UTF-16 code unit, as the registration's formatted texts take addresses.
std::u16string BytesToUtf16(const std::string& bytes);

// The catalog message formatted with `values` for its placeholders.
std::u16string FormatCatalogMessage(uint32_t message, const std::vector<TextFormat::Value>& values);
