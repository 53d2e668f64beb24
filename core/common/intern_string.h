// Interned narrow texts: one process-wide copy of each, kept until exit. Deserialized error
// records point their file and function names at such copies.
#pragma once

namespace Common {

// The set's copy of `text`, added when it is not there yet. Safe on any thread.
const char* InternString(const char* text);

}  // namespace Common
