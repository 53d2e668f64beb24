#include "core/common/registry/entry_names.h"

#include <algorithm>

#include "enterprise/common/strings/upper_case.h"

namespace Common::Registry {

namespace {

bool IsAscii(char16_t c) { return c < 0x80; }

char16_t UpperAscii(char16_t c) {
    return static_cast<char16_t>(c - (static_cast<unsigned>(c - u'a') < 26u ? u'a' - u'A' : 0));
}

// A failed conversion leaves the name as it is.
std::u16string UpperCased(std::u16string_view name) {
    std::u16string text(name);
    ToUpperCase(text);
    return text;
}

int CompareUpperCased(std::u16string_view a, std::u16string_view b) {
    return UpperCased(a).compare(UpperCased(b));
}

}  // namespace

bool NamesEqual(std::u16string_view a, std::u16string_view b) { return CompareNames(a, b) == 0; }

int CompareNames(std::u16string_view a, std::u16string_view b) {
    // ASCII upper-cases unit by unit: the first difference in an ASCII beginning decides. Past a
    // non-ASCII unit upper-casing may change lengths.
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const char16_t x = a[i];
        const char16_t y = b[i];
        if (!IsAscii(x | y)) return CompareUpperCased(a, b);
        if (x == y) continue;
        const char16_t upper_x = UpperAscii(x);
        const char16_t upper_y = UpperAscii(y);
        if (upper_x != upper_y) return upper_x < upper_y ? -1 : 1;
    }
    const std::u16string_view longer = a.size() > b.size() ? a : b;
    if (!std::all_of(longer.begin() + common, longer.end(), IsAscii))
        return CompareUpperCased(a, b);
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::u16string ComparedName(std::u16string_view name) {
    if (!std::all_of(name.begin(), name.end(), IsAscii)) return UpperCased(name);
    std::u16string text(name.size(), u'\0');
    std::transform(name.begin(), name.end(), text.begin(), UpperAscii);
    return text;
}

uint64_t ComparedPrefix(std::u16string_view name) {
    if (!std::all_of(name.begin(), name.end(), IsAscii)) return kNoNamePrefix;
    // Seven bits a unit, the first unit highest; a name shorter than nine units is padded with
    // zero, which sorts it before the longer names that begin as it does.
    constexpr size_t kUnits = 9;
    uint64_t prefix = 0;
    for (size_t i = 0; i < kUnits; ++i)
        prefix = prefix << 7 | (i < name.size() ? UpperAscii(name[i]) : 0);
    return prefix;
}

}  // namespace Common::Registry
