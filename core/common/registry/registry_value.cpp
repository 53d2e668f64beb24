/*
 * Converts registry values into a type name with a quoted data text, and back. The variant's index
 * links both directions: it selects the type name on writing, and the position of a name in the
 * table selects the reader on reading. Serialize turns the content into text and quotes it;
 * Deserialize looks up the type, strips the quotes and passes the data to the reader for that
 * type. The helpers share no state, and those that can fail report it by returning false.
 */
#include "core/common/registry/registry_value.h"

#include <limits>

#include "core/common/registry/registry_errors.h"
#include "core/common/safe_assert.h"
#include "core/xml/xml_value.h"
#include "enterprise/common/strings/base64.h"

namespace Common {

namespace {

constexpr char kSource[] = "core/common/registry/registry_value";

constexpr const char16_t* kTypeNames[] = {u"TString", u"TMultiString", u"Tdword", u"Tqword",
                                          u"TBinaryValue"};
constexpr size_t kTypeCount = sizeof kTypeNames / sizeof kTypeNames[0];
// Positions in the table are used as variant indexes, so the names must stand in the order of the
// variant's alternatives. This check catches a differing count, but not two names that changed
// places.
static_assert(kTypeCount == std::variant_size_v<RegistryValue>);

constexpr char16_t kQuote = u'"';
constexpr char16_t kItemSeparator = u'\n';

std::u16string JoinItems(const std::vector<std::u16string>& items) {
    std::u16string data;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i != 0) data += kItemSeparator;
        data += items[i];
    }
    return data;
}

// Empty data is no item; a line feed at the very end ends the last item instead of starting one.
std::vector<std::u16string> SplitItems(const std::u16string& data) {
    std::vector<std::u16string> items;
    size_t start = 0;
    // The condition ends the loop both for empty data and behind a final line feed. "a\n\nb\n"
    // gives "a", "" and "b": the empty middle item is kept, and `start` then equals the size, 5.
    while (start < data.size()) {
        const size_t end = data.find(kItemSeparator, start);
        if (end == std::u16string::npos) {
            items.push_back(data.substr(start));
            break;
        }
        items.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

std::u16string EncodeBase64(const std::vector<uint8_t>& bytes) {
    // Padded base64 takes four characters for each started group of three bytes: 4 bytes need (4 +
    // 2) / 3 * 4 = 8 characters, and no bytes need none.
    std::u16string text((bytes.size() + 2) / 3 * 4, u'\0');
    char16_t* const end = Base64Encode(&text[0], bytes.data(), bytes.data() + bytes.size(),
                                       kBase64StandardAlphabet, true);
    text.resize(static_cast<size_t>(end - text.data()));
    return text;
}

bool DecodeBase64(const std::u16string& data, std::vector<uint8_t>& bytes) {
    // One spare byte keeps the output pointer valid for empty data: null means failure.
    std::vector<uint8_t> decoded((data.size() + 3) / 4 * 3 + 1);
    const uint8_t* const end = Base64Decode(decoded.data(), data.data(), data.data() + data.size(),
                                            kBase64StandardDecodeTable, true);
    if (end == nullptr) return false;
    // The buffer was sized for the longest possible result, 7 bytes for 8 characters with the
    // spare one. The returned end cuts it down to the bytes really decoded.
    decoded.resize(static_cast<size_t>(end - decoded.data()));
    bytes = std::move(decoded);
    return true;
}

// Spelled out instead of calling isspace, so the result does not depend on the process's locale.
bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading white space, an optional sign and decimal digits that end the data, each unit cut to
// 8 bits first; "-" gives the two's complement in the type's width.
bool ReadNumber(const std::u16string& data, uint64_t max, uint64_t& number) {
    size_t i = 0;
    auto at = [&data](size_t index) { return static_cast<unsigned char>(data[index] & 0xFF); };
    while (i < data.size() && IsSpace(at(i))) ++i;
    bool negative = false;
    if (i < data.size() && (at(i) == '+' || at(i) == '-')) negative = at(i++) == '-';
    // Data that is empty or stops after the white space or the sign has no digit and is refused.
    if (i == data.size()) return false;
    uint64_t magnitude = 0;
    for (; i < data.size(); ++i) {
        const unsigned char c = at(i);
        if (c < '0' || c > '9') return false;
        const unsigned digit = c - '0';
        // Tested before multiplying, because a 64-bit product could wrap and then look small. With
        // max 4294967295 and magnitude 429496729, the digit 5 passes, as (max - 5) / 10 is
        // 429496729, while the digit 6 lowers that limit to 429496728 and fails.
        if (magnitude > (max - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // The mask cuts the 64-bit negation to the type's width: for a dword "-1" becomes 4294967295.
    // The magnitude itself is limited by max, not by half of it, so "-4294967295" is accepted and
    // gives 1.
    number = negative ? (0 - magnitude) & max : magnitude;
    return true;
}

std::u16string Unquote(const std::u16string& text) {
    const size_t first = text.find(kQuote);
    const size_t last = text.rfind(kQuote);
    // Equal positions mean a single quote, which is no pair. Taking the outermost pair lets quotes
    // inside the data survive without escaping: "a"b" in its outer quotes yields a"b.
    if (first == std::u16string::npos || first == last) return text;
    return text.substr(first + 1, last - first - 1);
}

std::u16string Quote(const std::u16string& data) { return kQuote + data + kQuote; }

}  // namespace

std::pair<std::u16string, std::u16string> Serialize(const RegistryValue& value) {
    std::u16string data;
    switch (value.index()) {
        case kRegistryString:
            data = std::get<kRegistryString>(value);
            break;
        case kRegistryMultiString:
            data = JoinItems(std::get<kRegistryMultiString>(value));
            break;
        case kRegistryDword:
            UIntToText(std::get<kRegistryDword>(value), data);
            break;
        case kRegistryQword:
            UInt64ToText(std::get<kRegistryQword>(value), data);
            break;
        case kRegistryBinary:
            data = EncodeBase64(std::get<kRegistryBinary>(value));
            break;
        // A valueless variant has the index variant_npos, which must not reach the table lookup
        // below; the caller gets two empty strings.
        default:
            SafeAssert("false", kSource, 121);
            return {};
    }
    return {kTypeNames[value.index()], Quote(data)};
}

Error Deserialize(const std::u16string& type, const std::u16string& text, RegistryValue& value) {
    size_t index = 0;
    while (index < kTypeCount && type != kTypeNames[index]) ++index;
    if (index == kTypeCount)
        return MakeRegistryError(kRegistryErrorInvalidType,
                                 COMMON_ERROR_SITE(kSource, "Deserialize", 134));
    // Each result is built before it replaces `value`, so that a failure leaves it as it was.
    const std::u16string data = Unquote(text);
    uint64_t number = 0;
    switch (index) {
        case kRegistryString:
            value = RegistryValue(std::in_place_index<kRegistryString>, data);
            return Error();
        case kRegistryMultiString:
            value = RegistryValue(std::in_place_index<kRegistryMultiString>, SplitItems(data));
            return Error();
        case kRegistryDword:
            // A break leads to the shared read error behind the switch, while each success returns
            // from its own case. The limit passed here also guarantees that the cast to 32 bits
            // loses nothing.
            if (!ReadNumber(data, std::numeric_limits<uint32_t>::max(), number)) break;
            value =
                RegistryValue(std::in_place_index<kRegistryDword>, static_cast<uint32_t>(number));
            return Error();
        case kRegistryQword:
            if (!ReadNumber(data, std::numeric_limits<uint64_t>::max(), number)) break;
            value = RegistryValue(std::in_place_index<kRegistryQword>, number);
            return Error();
        case kRegistryBinary: {
            std::vector<uint8_t> bytes;
            if (!DecodeBase64(data, bytes)) break;
            value = RegistryValue(std::in_place_index<kRegistryBinary>, std::move(bytes));
            return Error();
        }
    }
    return MakeRegistryError(kRegistryErrorReadValue,
                             COMMON_ERROR_SITE(kSource, "Deserialize", 160));
}

}  // namespace Common
