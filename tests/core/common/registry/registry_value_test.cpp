// Registry values and their data texts in registry files.
#include "core/common/registry/registry_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common/registry/registry_errors.h"
#include "tests/support/error_expect.h"

namespace {

using Common::Deserialize;
using Common::RegistryValue;
using Common::Serialize;
using Strings = std::vector<std::u16string>;
using Bytes = std::vector<uint8_t>;

constexpr char kSource[] = "core/common/registry/registry_value";
// The two ways Deserialize fails in these tests: a type name it does not know, and a text that
// does not fit a known type.
const test_support::ExpectedError kInvalidType = {0xBE0063, 3724, kSource, "Deserialize", 134};
const test_support::ExpectedError kReadFailed = {0xBE0062, 3723, kSource, "Deserialize", 160};

// Texts in the test tables are narrow; \xHH stands for the code unit 0x00HH.
std::u16string W(const std::string& text) {
    // Going through unsigned char keeps \xC3 at 0x00C3; a signed char would be extended to 0xFFC3.
    std::u16string wide;
    for (unsigned char c : text) wide.push_back(c);
    return wide;
}

// The variant's index doubles as the type constant, so a default value must hold the string
// alternative.
TEST(RegistryValueTest, NewValueIsAnEmptyString) {
    const RegistryValue value;
    EXPECT_EQ(value.index(), Common::kRegistryString);
    EXPECT_EQ(std::get<std::u16string>(value), u"");
}

// Strings are quoted but not escaped: an inner quote or line feed is written as it is. Items of a
// multi-string are joined with line feeds, so an empty list and a list of one empty item give the
// same text. The bytes FB FF 00 01 make one full group, "+/8A", and one byte left over, "AQ==".
TEST(RegistryValueTest, SerializeWritesTheTypeNameAndTheQuotedData) {
    struct Case {
        RegistryValue value;
        std::u16string type;
        std::u16string text;
    };
    const Case kCases[] = {
        {RegistryValue(u"abc"), u"TString", u"\"abc\""},
        {RegistryValue(u""), u"TString", u"\"\""},
        {RegistryValue(u"  \n a\"b \n"), u"TString", u"\"  \n a\"b \n\""},
        {RegistryValue(Strings{}), u"TMultiString", u"\"\""},
        {RegistryValue(Strings{u""}), u"TMultiString", u"\"\""},
        {RegistryValue(Strings{u"a", u"b", u"c"}), u"TMultiString", u"\"a\nb\nc\""},
        {RegistryValue(Strings{u"", u"a", u"", u""}), u"TMultiString", u"\"\na\n\n\""},
        {RegistryValue(uint32_t{0}), u"Tdword", u"\"0\""},
        {RegistryValue(uint32_t{4294967295u}), u"Tdword", u"\"4294967295\""},
        {RegistryValue(uint64_t{0}), u"Tqword", u"\"0\""},
        {RegistryValue(uint64_t{18446744073709551615u}), u"Tqword", u"\"18446744073709551615\""},
        {RegistryValue(Bytes{}), u"TBinaryValue", u"\"\""},
        {RegistryValue(Bytes{0x41}), u"TBinaryValue", u"\"QQ==\""},
        {RegistryValue(Bytes{0x41, 0x42}), u"TBinaryValue", u"\"QUI=\""},
        {RegistryValue(Bytes{0x41, 0x42, 0x43}), u"TBinaryValue", u"\"QUJD\""},
        {RegistryValue(Bytes{0xFB, 0xFF, 0x00, 0x01}), u"TBinaryValue", u"\"+/8AAQ==\""},
    };
    for (const Case& c : kCases) {
        const auto serialized = Serialize(c.value);
        EXPECT_EQ(serialized.first, c.type);
        EXPECT_EQ(serialized.second, c.text) << "type " << c.value.index();
    }
}

// A lone quote is both first and last, so nothing lies between two quotes and the whole text is
// kept, while x"y"z yields y. In a multi-string each line feed ends an item, so two line feeds
// give two empty items. "-4294967295" wraps to 2^32 - 4294967295 = 1. "QR==" carries the bits
// 010000 010001, of which the first eight are 0x41 and the last four are dropped.
TEST(RegistryValueTest, DeserializeReadsEachTypeFromItsDataText) {
    struct Case {
        const char* type;
        std::string text;
        RegistryValue expected;
    };
    const Case kCases[] = {
        // Unquoting: between the first and the last quote, else the whole text.
        {"TString", "abc", RegistryValue(u"abc")},
        {"TString", "\"a\"b\"", RegistryValue(u"a\"b")},
        {"TString", "a\"b", RegistryValue(u"a\"b")},
        {"TString", "\"", RegistryValue(u"\"")},
        {"TString", "\"\"", RegistryValue(u"")},
        {"TString", "", RegistryValue(u"")},
        {"TString", "\r\n\t  \"  x  \"\r\n", RegistryValue(u"  x  ")},
        {"TString", "x\"y\"z", RegistryValue(u"y")},
        // Multi-strings: split at line feeds, no final empty item, empty data no item.
        {"TMultiString", "\"\"", RegistryValue(Strings{})},
        {"TMultiString", "\"a\"", RegistryValue(Strings{u"a"})},
        {"TMultiString", "\"a\n\"", RegistryValue(Strings{u"a"})},
        {"TMultiString", "\"\na\"", RegistryValue(Strings{u"", u"a"})},
        {"TMultiString", "\"a\n\nb\"", RegistryValue(Strings{u"a", u"", u"b"})},
        {"TMultiString", "\"\n\"", RegistryValue(Strings{u""})},
        {"TMultiString", "\"\n\n\"", RegistryValue(Strings{u"", u""})},
        {"TMultiString", "\"a\r\nb\"", RegistryValue(Strings{u"a\r", u"b"})},
        // Numbers: leading white space and a sign, digits to the end, two's complement for "-".
        {"Tdword", "\"42\"", RegistryValue(uint32_t{42})},
        {"Tdword", "\"  42\"", RegistryValue(uint32_t{42})},
        {"Tdword", "\"\t\n\v\f\r 7\"", RegistryValue(uint32_t{7})},
        {"Tdword", "\"+7\"", RegistryValue(uint32_t{7})},
        {"Tdword", "\"-1\"", RegistryValue(uint32_t{4294967295u})},
        {"Tdword", "\"-4294967295\"", RegistryValue(uint32_t{1})},
        {"Tdword", "\"-0\"", RegistryValue(uint32_t{0})},
        {"Tdword", "\"0004294967295\"", RegistryValue(uint32_t{4294967295u})},
        {"Tdword", "17", RegistryValue(uint32_t{17})},
        {"Tqword", "\"18446744073709551615\"", RegistryValue(uint64_t{18446744073709551615u})},
        {"Tqword", "\"-1\"", RegistryValue(uint64_t{18446744073709551615u})},
        {"Tqword", "\"4294967296\"", RegistryValue(uint64_t{4294967296u})},
        // Base64: strict, white space skipped anywhere, unused low bits not checked.
        {"TBinaryValue", "\"QQ==\"", RegistryValue(Bytes{0x41})},
        {"TBinaryValue", "\"QQ= =\"", RegistryValue(Bytes{0x41})},
        {"TBinaryValue", "\"QR==\"", RegistryValue(Bytes{0x41})},
        {"TBinaryValue", "\"QUI=\"", RegistryValue(Bytes{0x41, 0x42})},
        {"TBinaryValue", "\"QUJD\"", RegistryValue(Bytes{0x41, 0x42, 0x43})},
        {"TBinaryValue", "\" Q\tU\rJ\nD \"", RegistryValue(Bytes{0x41, 0x42, 0x43})},
        {"TBinaryValue", "\"QUJD\r\n\"", RegistryValue(Bytes{0x41, 0x42, 0x43})},
        {"TBinaryValue", "\"+/8AAQ==\"", RegistryValue(Bytes{0xFB, 0xFF, 0x00, 0x01})},
        {"TBinaryValue", "\"\"", RegistryValue(Bytes{})},
        {"TBinaryValue", "", RegistryValue(Bytes{})},
    };
    for (const Case& c : kCases) {
        // Starting from another value shows that even an empty result is really stored.
        RegistryValue value(u"unchanged");
        const Common::Error error = Deserialize(W(c.type), W(c.text), value);
        EXPECT_FALSE(error.Failed()) << c.type << " " << c.text;
        EXPECT_EQ(value, c.expected) << c.type << " " << c.text;
    }
}

TEST(RegistryValueTest, NumbersReadUnitsCutToEightBits) {
    // U+0131 and U+0120 become "1" and a blank; U+FF10 becomes 0x10, which is no digit.
    RegistryValue value;
    // The text has no quotes, so all of it is read: a blank that counts as leading white space,
    // then "1" and "2", which make 12.
    EXPECT_FALSE(Deserialize(u"Tdword", u"\u0120\u0131\u0032", value).Failed());
    EXPECT_EQ(value, RegistryValue(uint32_t{12}));
    EXPECT_TRUE(Deserialize(u"Tdword", u"1\uFF10", value).Failed());
}

// White space is skipped before a number but not after it, nor between sign and digits. The range
// applies to the digits before the sign does, so "-4294967296" fails although it would wrap to 0.
// Base64 needs its full padding and accepts nothing but white space after it, so both "QQ" and
// "QQ==QQ==" fail.
TEST(RegistryValueTest, BadDataFailsAndLeavesTheValueAlone) {
    struct Case {
        const char* type;
        std::string text;
    };
    const Case kCases[] = {
        {"Tdword", "\"42 \""},
        {"Tdword", "\"4294967296\""},
        {"Tdword", "\"-4294967296\""},
        {"Tdword", "\"99999999999999999999999\""},
        {"Tdword", "\"0x10\""},
        {"Tdword", "\"\""},
        {"Tdword", ""},
        {"Tdword", "\"+\""},
        {"Tdword", "\"-\""},
        {"Tdword", "\"  \""},
        {"Tdword", "\"+-1\""},
        {"Tdword", "\"- 1\""},
        {"Tdword", "\"1,000\""},
        {"Tqword", "\"18446744073709551616\""},
        {"Tqword", "\"1e3\""},
        {"TBinaryValue", "\"QQ\""},
        {"TBinaryValue", "\"Q===\""},
        {"TBinaryValue", "\"====\""},
        {"TBinaryValue", "\"QQ=\""},
        {"TBinaryValue", "\"QQ==QQ==\""},
        {"TBinaryValue", "\"QUJ\""},
        {"TBinaryValue", "\"QU-D\""},
        {"TBinaryValue", "\"QUJD\xC3\""},
    };
    for (const Case& c : kCases) {
        RegistryValue value(u"unchanged");
        // Every text here has a known type name, so the error must be the one for unreadable data,
        // not the one for an invalid type.
        EXPECT_TRUE(test_support::ErrorIs(Deserialize(W(c.type), W(c.text), value), kReadFailed))
            << c.type << " " << c.text;
        EXPECT_EQ(value, RegistryValue(u"unchanged"));
    }
}

// Type names match exactly: case counts, and blanks around the name are not trimmed. The data text
// is a good string, so only the name can cause the failure.
TEST(RegistryValueTest, UnknownTypeNamesFail) {
    for (const char16_t* type :
         {u"", u"tstring", u"TSTRING", u"TString ", u" Tdword", u"REG_SZ", u"TExpandString"}) {
        RegistryValue value(uint32_t{5});
        EXPECT_TRUE(test_support::ErrorIs(Deserialize(type, u"\"x\"", value), kInvalidType));
        // A failed call must leave both the old type and the old data in place.
        EXPECT_EQ(value, RegistryValue(uint32_t{5}));
    }
    RegistryValue value;
    // The length of 8 takes in the NUL after the seven letters of "TString". Without it the string
    // would end at the NUL and the name would be a valid one.
    EXPECT_TRUE(test_support::ErrorIs(Deserialize(std::u16string(u"TString\0", 8), u"\"x\"", value),
                                      kInvalidType));
}

// Covers what unescaped text could spoil: a string of two quotes is written as four, and reading
// strips only the outer pair. Line feeds, a surrogate pair and U+FFFF must come back unit for
// unit, and the numbers include ones with the top bit set.
TEST(RegistryValueTest, EveryValueReadsBackAsWritten) {
    // Multi-strings with an empty last item are the exception (see the README).
    const RegistryValue kValues[] = {
        RegistryValue(u""),
        RegistryValue(u" "),
        RegistryValue(u"\n\n"),
        RegistryValue(u"\"\""),
        RegistryValue(u"\u00e9\U0001F600\uFFFF"),
        RegistryValue(Strings{}),
        RegistryValue(Strings{u"", u"a"}),
        RegistryValue(Strings{u"a b", u"", u"\"c\""}),
        RegistryValue(uint32_t{0}),
        RegistryValue(uint32_t{2147483648u}),
        RegistryValue(uint64_t{1} << 63),
        RegistryValue(Bytes{}),
        RegistryValue(Bytes{0}),
        RegistryValue(Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252, 253, 254, 255}),
    };
    for (const RegistryValue& written : kValues) {
        const auto serialized = Serialize(written);
        // A string that no written value equals, so a read that stored nothing would be noticed.
        RegistryValue read(u"before");
        EXPECT_FALSE(Deserialize(serialized.first, serialized.second, read).Failed());
        EXPECT_EQ(read, written) << "type " << written.index();
    }
}

// The reader cannot tell a final line feed that ends an item from one that precedes an empty item,
// so one empty item at the end is lost. {"a", "", ""} is written as "a" and two line feeds, which
// split into "a", "" and a final empty piece that is dropped. A single empty item leaves no text
// at all and reads back as an empty list.
TEST(RegistryValueTest, MultiStringsLoseEmptyItemsAtTheEnd) {
    struct Case {
        Strings written;
        Strings read;
    };
    const Case kCases[] = {
        {{u""}, {}},
        {{u"a", u""}, {u"a"}},
        {{u"a", u"", u""}, {u"a", u""}},
    };
    for (const Case& c : kCases) {
        // Each list makes one round trip only; writing the result again could lose a further empty
        // item, as {"a", ""} reads back as {"a"}.
        const auto serialized = Serialize(RegistryValue(c.written));
        RegistryValue read;
        EXPECT_FALSE(Deserialize(serialized.first, serialized.second, read).Failed());
        EXPECT_EQ(read, RegistryValue(c.read));
    }
}

}  // namespace
