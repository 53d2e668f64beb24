// UTF-16 <-> UTF-8 conversion: lenient forms that report validity, strict forms that throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Common {

// Length meaning "up to the first zero unit (byte)". Any other length names that many readable
// units; a zero unit before it still ends the text.
constexpr size_t kUpToZero = static_cast<size_t>(-1);

constexpr uint32_t kUtf16ToUtf8Error = 0xE60003;
constexpr uint32_t kUtf8ToUtf16Error = 0xE60004;

// Never fails: a lone surrogate is carried through in its three-byte form. Always true.
bool Utf16ToUtf8(std::string& out, const char16_t* text, size_t length = kUpToZero);
// Invalid or overlong sequences give U+FFFD (or the overlong value) and make the result false.
bool Utf8ToUtf16(std::u16string& out, const char* text, size_t length = kUpToZero);

// Throw Common::Error 0xE60003 / 0xE60004 on failure.
std::string ConvertToUtf8(const std::u16string& text);
std::u16string ConvertFromUtf8(const std::string& text);

// Null gives an empty string; invalid sequences stay U+FFFD.
std::u16string U16StringFromUtf8(const char* text);

// The UTF-8 form of a zero-terminated text; never fails on content.
std::string MakeUtf8String(const char16_t* text);

}  // namespace Common
