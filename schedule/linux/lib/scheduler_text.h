// Small texts of the scheduler: numbers, task flag names, narrowed names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "%u" and "%d".
std::string UnsignedText(uint32_t value);
std::string SignedText(int32_t value);

// The names of the set bits of a task's flags, the highest bit first, joined by blanks ("" for
// none).
std::string FlagsToString(uint32_t flags);

// The low byte of each of the `length` units (for names read from task records).
std::string NarrowCopy(const char16_t* text, size_t length);

// The text of a record's field of `capacity` units: up to its first zero unit, or all of them
// when it has none.
std::u16string FieldText(const char16_t* field, size_t capacity);

// The same for a text field of a record, whose capacity its type gives.
template <size_t N>
std::u16string FieldText(const char16_t (&field)[N]) {
    return FieldText(field, N);
}
