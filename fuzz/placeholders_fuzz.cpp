// The readers of digits in outside text: placeholder substitution, ParseNumber and the
// decimal readers. The input: a radix byte (2 to 36), then a pattern and its arguments,
// separated by zero bytes. Checked: the narrow and the UTF-16 substitution agree, inserted text
// is never scanned again, a number that parses reads the same written back in its radix and
// with blanks around it, and the decimal readers agree with each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "enterprise/common/strings/decimal.h"
#include "enterprise/common/strings/parse_number.h"
#include "enterprise/common/strings/placeholders.h"

namespace {

std::u16string Widen(const std::string& text) {
    std::u16string wide;
    for (const char c : text) wide.push_back(static_cast<unsigned char>(c));
    return wide;
}

std::u16string InRadix(uint64_t value, unsigned radix) {
    std::u16string digits;
    do {
        const unsigned digit = static_cast<unsigned>(value % radix);
        digits.insert(digits.begin(),
                      static_cast<char16_t>(digit < 10 ? u'0' + digit : u'a' + digit - 10));
        value /= radix;
    } while (value != 0);
    return digits;
}

void CheckPlaceholders(const std::string& pattern, const std::vector<std::string>& arguments) {
    const std::string narrow = Common::FormatPlaceholders(pattern, arguments);
    std::vector<std::u16string> wide_arguments;
    size_t longest = 0;
    for (const std::string& argument : arguments) {
        wide_arguments.push_back(Widen(argument));
        longest = std::max(longest, argument.size());
    }
    if (Common::FormatPlaceholdersW(Widen(pattern), wide_arguments) != Widen(narrow)) std::abort();
    size_t braces = 0;
    for (const char c : pattern) braces += c == '{';
    if (narrow.size() > pattern.size() + braces * longest) std::abort();
}

void CheckNumber(const std::string& text, unsigned radix) {
    const std::u16string wide = Widen(text);
    uint64_t value = 0;
    const bool parsed = Common::ParseNumber(value, wide.c_str(), static_cast<uint8_t>(radix));
    uint64_t padded = 0;
    const bool padded_parsed =
        Common::ParseNumber(padded, (u"  " + wide + u" ").c_str(), static_cast<uint8_t>(radix));
    if (padded_parsed != parsed || padded != value) std::abort();
    if (!parsed) {
        if (value != 0) std::abort();
        return;
    }
    // Radix 10 may have read hexadecimal digits ("0x", "h"); the plain digits are radix 16's.
    const bool hexadecimal = radix == 10 && wide.find_first_of(u"xXhH") != std::u16string::npos;
    const unsigned written = hexadecimal ? 16 : radix;
    uint64_t again = 0;
    if (!Common::ParseNumber(again, InRadix(value, written).c_str(),
                             static_cast<uint8_t>(written)) ||
        again != value)
        std::abort();
}

void CheckDecimals(const std::string& text) {
    uint64_t range = 0;
    Common::DecimalRangeToUInt64(text.data(), text.size(), range);
    uint32_t range32 = 0;
    Common::DecimalRangeToUInt32(text.data(), text.size(), range32);
    if (range32 != static_cast<uint32_t>(range)) std::abort();
    if (text.size() > 63) return;
    uint64_t wide = 0;
    Common::WideDecimalToUInt64(Widen(text).c_str(), wide);
    uint32_t narrow32 = 0;
    Common::DecimalToUInt32(text.c_str(), narrow32);
    if (wide != range || narrow32 != static_cast<uint32_t>(range)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned radix = data[0] % 35 + 2;
    std::vector<std::string> parts(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && parts.size() < 12) {
            parts.emplace_back();
        } else if (data[i] != 0) {
            parts.back().push_back(static_cast<char>(data[i]));
        }
    }
    CheckPlaceholders(parts[0], std::vector<std::string>(parts.begin() + 1, parts.end()));
    for (const std::string& part : parts) {
        CheckNumber(part, radix);
        CheckDecimals(part);
    }
    return 0;
}
