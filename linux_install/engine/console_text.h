// Console text: every catalog text the installer shows goes through the process-wide console
// converter. ConvertMessage converts a catalog text once and hands out the same buffer for the
// rest of the run, keyed by the text's address: callers pass texts that stay at their address
// (the loaded catalog's, or texts they keep alive).
#pragma once

#include <cstdint>
#include <memory>

#include "processor/string.h"

// Makes the console converter once. True when a converter for the console charset passed its
// check (after switching the language to English when the catalog's letters failed); false
// when the UTF-8 fallback was installed.
bool InitTextConverter();

// A new NUL-terminated console text of `text`.
std::unique_ptr<char[]> ConvertToConsole(const Processor::String& text);

// Screen widths for ConvertMessage: 0 keeps the whole text; with the text UI active these two
// stand for the screen's columns and the columns less 6, any other value for itself.
constexpr uint32_t kScreenWidth = 0xFFFFFFFF;
constexpr uint32_t kScreenWidthLess6 = 0xFFFFFFFE;

// The console text of a catalog text, never to be freed. With a width and the text UI active,
// a text wider than that is cut to fit and ends with "...". A text that cannot be converted
// gives "" (and is tried again next time).
const char* ConvertMessage(const char16_t* message, uint32_t width);

// The number of UTF-16 code units of a catalog text (0 when empty or not convertible).
uint32_t GetMessageWidth(const char16_t* message);

// How many characters of a console text fit into `columns`: the count of characters with a
// positive wcwidth up to the one that ends the text or makes the sum exceed `columns` (or an
// invalid sequence), less one. -1 for an empty text or negative columns.
int32_t CountFittingCharacters(const char* text, int32_t columns);
