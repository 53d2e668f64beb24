// File names at the system border: UTF-16 inside, the process charset's bytes outside.
#pragma once

#include <string>

namespace Common {

// The bytes of `name` for system calls. A byte that the charset could not decode travels as
// U+F800 + byte (U+F880..U+F8FF) and turns back into that byte here. A name the charset cannot
// represent (unassigned character, lone surrogate) gives an empty string; null counts as empty.
std::string FileNameToSystem(const char16_t* name);

// The UTF-16 form of a name read from the system; undecodable bytes are mapped as above, and so
// are the bytes of a character that decodes to U+F880..U+F8FF (it would read like the byte its
// unit carries), so the name converts back to the same bytes and names only its own entry. A
// conversion failure gives an empty string; null counts as empty.
std::u16string FileNameFromSystem(const char* bytes);

}  // namespace Common
