// Catalog messages in the console charset, for the questions and console lines of the
// installer object and its phases.
#pragma once

#include <cstdint>

// The catalog text of `number` as console text, never to be freed (ConvertMessage, whole).
const char* ConsoleMessage(uint32_t number);
