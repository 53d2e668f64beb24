// Plain number texts: no grouping, no leading zeros, upper-case hexadecimal digits, and the
// same text under every C locale.
#pragma once

#include <cstdint>
#include <string>

namespace TextFormat {

std::u16string UnsignedDecimalText(uint64_t value);
// "-" and the magnitude for a negative value.
std::u16string SignedDecimalText(int64_t value);
std::u16string HexText(uint64_t value);
std::u16string Hex32Text(uint32_t value);
// "-" and the magnitude in hexadecimal for a negative value.
std::u16string SignedHexText(int64_t value);
// The value as "%.9f" prints it in the "C" locale: "0.500000000", "-1.250000000", "inf".
std::u16string DoubleText(double value);

}  // namespace TextFormat
