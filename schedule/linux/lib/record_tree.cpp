/*
 * Converts packed records to XML elements and back by walking a field table, recursing where a row
 * has a child table. On the way out a row becomes an element appended to the parent, and the bytes
 * at its offset become UTF-16 text. On the way in elements are looked up by name, so their order
 * in the tree does not matter. FieldText and ReadField are a pair over the same kinds and must
 * change together, or a saved record would not read back. The two public functions wrap the
 * recursion and turn a failed allocation into the answer 2.
 */
#include "schedule/linux/lib/record_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/common/byte_order.h"

namespace {

constexpr char kValue[] = "value";

// The kinds that carry a value attribute; a nested record or an unknown kind carries none.
bool IsPlainKind(uint32_t kind) { return kind <= kFieldUInt64 && kind != kFieldRecord; }

// One unit per byte with the same number and no UTF-8 decoding: the bytes C3 A9 become U+00C3
// U+00A9. ReadField casts the units back to bytes, so text above 0x7F survives the round trip.
std::u16string Widen(const std::string& bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (unsigned char c : bytes) text += static_cast<char16_t>(c);
    return text;
}

// The text of a number for the C library's readers: a unit outside ASCII ends the number,
// as a zero unit does.
std::string NumberText(const std::u16string& text) {
    std::string narrow;
    for (char16_t unit : text) {
        if (unit == 0 || unit > 0x7F) break;
        narrow += static_cast<char>(unit);
    }
    return narrow;
}

// The bytes 1, 0, 255 give "1 0 255"; a size of 0 gives an empty text.
std::string BytesText(const unsigned char* field, uint64_t size) {
    std::string text;
    for (uint64_t i = 0; i < size; ++i) {
        if (i > 0) text += ' ';
        text += std::to_string(field[i]);
    }
    return text;
}

// The low eight bits of the number at the start of `text`, read as atoi reads it (blanks, a
// sign, digits); 0 without digits.
unsigned char LowByteOfNumber(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    unsigned value = 0;
    // Masking at each digit keeps a long number from overflowing and leaves its low eight bits
    // right: "300" goes 3, 30, then 300 & 0xFF = 44.
    for (; *text >= '0' && *text <= '9'; ++text) value = (value * 10 + (*text - '0')) & 0xFF;
    // "-1" gives 0x100 - 1 = 255; the mask on the negative branch brings "-0" back from 0x100 to
    // 0.
    return static_cast<unsigned char>(negative ? (0x100 - value) & 0xFF : value);
}

// A number after each blank, until the field is full or no blank follows; the bytes after the
// last number keep their value.
void ReadBytes(unsigned char* field, uint64_t size, const std::string& text) {
    const char* at = text.c_str();
    for (uint64_t i = 0; i < size; ++i) {
        // The number is read before a blank is looked for, so an empty text still sets the first
        // byte to 0. "7 8" on a four-byte field sets two bytes and leaves the other two.
        field[i] = LowByteOfNumber(at);
        at = std::strchr(at, ' ');
        if (at == nullptr) return;
        ++at;
    }
}

std::u16string FieldText(const unsigned char* field, const FieldDescriptor& row) {
    char number[32];
    switch (row.kind) {
        case kFieldChars: {
            // The search stops at the field's width, so a text that fills the field without a
            // terminator is taken whole and nothing beyond it is read.
            const auto* end = static_cast<const unsigned char*>(std::memchr(field, 0, row.size));
            const uint64_t length = end == nullptr ? row.size : static_cast<uint64_t>(end - field);
            return Widen(std::string(reinterpret_cast<const char*>(field), length));
        }
        case kFieldBytes:
            return Widen(BytesText(field, row.size));
        case kFieldText16: {
            std::u16string text;
            // Only whole units count: a five-byte field yields at most two units, and its last
            // byte is ignored.
            for (uint64_t i = 0; 2 * i + 1 < row.size; ++i) {
                const char16_t unit = Common::LoadLe16(field + 2 * i);
                if (unit == 0) break;
                text += unit;
            }
            return text;
        }
        case kFieldString:
            // The row's offset must hold a live std::string object, so a record with such a row
            // has to be constructed, not merely filled with zero bytes.
            return Widen(*reinterpret_cast<const std::string*>(field));
        case kFieldInt32:
            std::snprintf(number, sizeof number, "%d",
                          static_cast<int32_t>(Common::LoadLe32(field)));
            return Widen(number);
        case kFieldUInt32:
            std::snprintf(number, sizeof number, "%u", Common::LoadLe32(field));
            return Widen(number);
        case kFieldInt64:
            std::snprintf(number, sizeof number, "%lli",
                          static_cast<long long>(Common::LoadLe64(field)));
            return Widen(number);
        case kFieldUInt64:
            std::snprintf(number, sizeof number, "%llu",
                          static_cast<unsigned long long>(Common::LoadLe64(field)));
            return Widen(number);
        default:
            return u"";
    }
}

void ReadField(unsigned char* field, const FieldDescriptor& row, const std::u16string& text) {
    switch (row.kind) {
        case kFieldChars: {
            // The text as its low bytes up to the first zero, zero-filled to the field's end.
            uint64_t i = 0;
            // The low byte is tested, not the unit: U+0100 would be stored as 0, so it ends the
            // text too.
            for (; i < row.size && i < text.size() && (text[i] & 0xFF) != 0; ++i)
                field[i] = static_cast<unsigned char>(text[i]);
            // A text as long as the field leaves nothing to fill and no terminator, which
            // FieldText accepts.
            std::memset(field + i, 0, row.size - i);
            break;
        }
        case kFieldBytes:
            ReadBytes(field, row.size, NumberText(text));
            break;
        case kFieldText16: {
            // The text up to its first zero unit and a terminator, cut to the field; the bytes
            // after the terminator keep their value.
            const size_t length = std::min(text.find(u'\0'), text.size());
            unsigned char units[2];
            // The `<=` adds the terminator where there is room. In a six-byte field "ab" is stored
            // as a, b, 0, while "abcd" is cut to a, b, c without one.
            for (uint64_t i = 0; i <= length && 2 * i < row.size; ++i) {
                Common::StoreLe16(units, i < length ? text[i] : 0);
                // At an odd field end only the first byte of the last unit fits; copying both
                // would write into the next field.
                std::memcpy(field + 2 * i, units, std::min<uint64_t>(2, row.size - 2 * i));
            }
            break;
        }
        case kFieldString: {
            std::string& value = *reinterpret_cast<std::string*>(field);
            // Clearing first makes an empty attribute empty the string. Unlike the fixed-width
            // text kinds, a zero unit does not end the text here.
            value.clear();
            for (char16_t unit : text) value += static_cast<char>(unit);
            break;
        }
        case kFieldInt32:
            // Negative numbers are stored as their 32-bit pattern, -1 as 0xFFFFFFFF, which
            // FieldText casts back to signed before printing. A text without digits stores 0.
            Common::StoreLe32(
                field, static_cast<uint32_t>(std::strtol(NumberText(text).c_str(), nullptr, 10)));
            break;
        case kFieldUInt32:
            Common::StoreLe32(
                field, static_cast<uint32_t>(std::strtoul(NumberText(text).c_str(), nullptr, 10)));
            break;
        case kFieldInt64:
            // A number outside the 64-bit range is stored as the nearest limit, as strtoll answers
            // it.
            Common::StoreLe64(
                field, static_cast<uint64_t>(std::strtoll(NumberText(text).c_str(), nullptr, 10)));
            break;
        case kFieldUInt64:
            Common::StoreLe64(field, std::strtoull(NumberText(text).c_str(), nullptr, 10));
            break;
        default:
            break;
    }
}

// Offsets in a nested table count from the start of the nested record, so the recursion passes the
// record's address moved on by the row's offset.
uint32_t WriteRows(const unsigned char* record, const FieldDescriptor* table,
                   Common::XmlTag& parent) {
    for (const FieldDescriptor* row = table; row->name != nullptr; ++row) {
        auto element = std::make_unique<Common::XmlTag>(row->name);
        // The reference is taken before release() leaves the pointer null; it is needed afterwards
        // to fill the element.
        Common::XmlTag& added = *element;
        parent.InsertChildAtText(parent.Text.end(), element.release());
        if (row->child != nullptr) {
            if (WriteRows(record + row->offset, row->child, added) != 0) return 2;
        } else if (IsPlainKind(row->kind)) {
            // A row of an unknown kind, or of the record kind without a child table, ends up as an
            // element without a value, which ReadRows passes over.
            added.SetAttribute(kValue, FieldText(record + row->offset, *row));
        }
    }
    return 0;
}

// Fields are overwritten as their rows are reached, so a failure part of the way leaves the
// earlier ones changed.
uint32_t ReadRows(unsigned char* record, const FieldDescriptor* table,
                  const Common::XmlTag& parent) {
    for (const FieldDescriptor* row = table; row->name != nullptr; ++row) {
        const Common::XmlTag* element = parent.FindChild(row->name);
        if (element == nullptr) continue;
        if (row->child != nullptr) {
            if (ReadRows(record + row->offset, row->child, *element) != 0) return 2;
            continue;
        }
        // A missing attribute and an empty one differ: without it the field is kept, while an
        // empty value sets a number to 0 and a text to empty.
        const auto value = element->Attributes.find(kValue);
        if (value != element->Attributes.end())
            ReadField(record + row->offset, *row, value->second);
    }
    return 0;
}

}  // namespace

uint32_t WriteRecordToTree(const void* record, const FieldDescriptor* table,
                           Common::XmlTag& parent) {
    // Elements appended before the allocation failed stay in `parent`, so after a 2 the tree may
    // be incomplete.
    try {
        return WriteRows(static_cast<const unsigned char*>(record), table, parent);
    } catch (const std::bad_alloc&) {
        return 2;
    }
}

uint32_t ReadRecordFromTree(void* record, const FieldDescriptor* table,
                            const Common::XmlTag& parent) {
    try {
        return ReadRows(static_cast<unsigned char*>(record), table, parent);
    } catch (const std::bad_alloc&) {
        return 2;
    }
}
