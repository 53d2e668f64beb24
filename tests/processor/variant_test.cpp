/*
 * Follows Variant values from their factories through conversion, tag checks, copying and
 * destruction. Tables of cases feed AsDouble and AsString, and ErrorMessage checks the record of a
 * thrown error before it hands the text back for comparison. Copies must own their texts but share
 * binary buffers and error records. Counted and CountedType play an interface object and its type,
 * and their reference count shows whether what a conversion takes is given back. The expected
 * number and date texts hold for one default locale and time zone.
 */
#include "processor/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "processor/binary_buffer.h"
#include "processor/format/error_format.h"
#include "processor/string_enum.h"
#include "processor/variant_interface.h"
#include "tests/processor/icu_test_defaults.h"

namespace Processor {
namespace {

// The length is passed along because an ICU buffer need not end with a null character.
std::u16string Text(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

// The value holds its own reference to the buffer, so the one from Create is released here and the
// buffer then lives as long as the values that share it.
Variant Binary(const std::string& bytes) {
    BinaryBuffer* buffer = BinaryBuffer::Create(bytes.data(), bytes.size());
    Variant value = Variant::FromBinary(buffer);
    buffer->Release();
    return value;
}

Common::Error SomeError() {
    return Common::Error(0x40001, u"The first record.", COMMON_ERROR_SITE("tests/x", "F", 1));
}

// The message of a conversion error, or "" when the call did not throw one.
template <typename Call>
std::u16string ErrorMessage(Call call, uint32_t code, const char* function) {
    // Only Variant::Error is caught, so an exception of another type leaves this function and
    // fails the test.
    try {
        call();
    } catch (const Variant::Error& error) {
        const Common::ErrorInfo* head = error.GetHead();
        // These are EXPECT checks because the ASSERT macros return without a value, which a
        // function with a result does not allow.
        EXPECT_EQ(head->code, code);
        EXPECT_STREQ(head->file, "processor/variant");
        EXPECT_STREQ(head->function, function);
        // The site id is the base of the source file plus the line. Checking the sum keeps the two
        // consistent without fixing the line itself.
        EXPECT_EQ(head->site_id,
                  Common::ErrorSiteBase("processor/variant") + static_cast<uint64_t>(head->line));
        return error.GetText();
    }
    // The callers expect a non-empty message, so a call that did not throw fails in their
    // comparison.
    return u"";
}

// Both conversions report failure through FormatConversionError, so one expected function name
// serves for either direction.
std::u16string ConversionMessage(const Variant& value, bool to_double) {
    return ErrorMessage(
        [&] {
            if (to_double) {
                value.AsDouble();
            } else {
                value.AsString();
            }
        },
        kVariantConversionError, "FormatConversionError");
}

TEST(VariantTest, FactoriesSetTagAndPayload) {
    EXPECT_EQ(Variant().GetTag(), Variant::TEmpty);
    EXPECT_EQ(Variant::FromDate(1.5e12).GetTag(), Variant::TDate);
    EXPECT_EQ(Variant::FromDate(1.5e12).GetDouble(), 1.5e12);
    EXPECT_EQ(Variant::FromDouble(2.5).GetTag(), Variant::TDouble);
    EXPECT_EQ(Variant::FromLong(-7).GetTag(), Variant::TLong);
    EXPECT_EQ(Variant::FromLong(-7).GetUInt64(), 0xFFFFFFFFFFFFFFF9u);  // sign-extended
    EXPECT_EQ(Variant::FromULong(0xFFFFFFFFu).GetTag(), Variant::TULong);
    EXPECT_EQ(Variant::FromULong(0xFFFFFFFFu).GetUInt64(), 0xFFFFFFFFu);  // zero-extended
    EXPECT_EQ(Variant::FromString(String(u"s")).GetTag(), Variant::TString);
    EXPECT_EQ(Variant::FromLong64(-1).GetTag(), Variant::TLong64);
    EXPECT_EQ(Variant::FromULong64(1).GetTag(), Variant::TULong64);
    // A null object with a null type is accepted and still gets the interface tag.
    EXPECT_EQ(Variant::FromInterface(nullptr, nullptr).GetTag(), Variant::TInterface);
    EXPECT_EQ(Binary("ab").GetTag(), Variant::TBinary);
    EXPECT_EQ(Binary("ab").GetBinary()->GetSize(), 2u);
    EXPECT_EQ(Variant::FromIdentifier("id").GetTag(), Variant::TIdentifier);
    // A null identifier reads back as an empty text, not as null.
    EXPECT_STREQ(Variant::FromIdentifier(nullptr).GetIdentifier(), "");
    EXPECT_EQ(Variant::FromBool(true).GetTag(), Variant::TBool);
    EXPECT_EQ(Variant::FromVariantTag().GetTag(), Variant::TVariant);
    EXPECT_EQ(Variant::FromError(SomeError()).GetTag(), Variant::TError);
    EXPECT_EQ(Variant::FromError(SomeError()).GetError().GetCode(), 0x40001u);
}

struct DoubleCase {
    const char* name;
    Variant value;
    double expected;
};

TEST(VariantTest, AsDoubleOfNumbersAndBooleans) {
    // The comparison is exact, so each expected value must be the very double the conversion
    // gives. -9000000000000000 lies within 2^53 and survives unchanged, while the largest 64-bit
    // number does not fit 53 bits and rounds up to 2^64.
    const DoubleCase cases[] = {
        {"date", Variant::FromDate(1.5e12), 1.5e12},
        {"double", Variant::FromDouble(-2.5), -2.5},
        {"long", Variant::FromLong(-7), -7.0},
        {"ulong", Variant::FromULong(4000000000u), 4e9},
        {"long64", Variant::FromLong64(-9000000000000000), -9e15},
        {"ulong64", Variant::FromULong64(std::numeric_limits<uint64_t>::max()),
         1.8446744073709552e19},
        {"true", Variant::FromBool(true), 1.0},
        {"false", Variant::FromBool(false), 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.AsDouble(), c.expected) << c.name;
}

struct StringCase {
    const char* name;
    Variant value;
    std::u16string expected;
};

TEST(VariantTest, AsStringOfTextsBooleansAndBinary) {
    // Binary data becomes base64 with padding. The bytes FB FF split into the six-bit groups 62,
    // 63 and 60, which are '+', '/' and '8', and one '=' fills the last place. The identifier's
    // single byte E9 becomes U+00E9, so it is not read as UTF-8. The date 0 gives an empty text
    // here, although an error message shows it as a real time.
    const StringCase cases[] = {
        {"string", Variant::FromString(String(u"caf\u00E9 \u20AC")), u"caf\u00E9 \u20AC"},
        {"identifier", Variant::FromIdentifier("caf\xE9"), u"caf\u00E9"},
        {"no date", Variant::FromDate(0.0), u""},
        {"true", Variant::FromBool(true), u"true"},
        {"false", Variant::FromBool(false), u"false"},
        {"empty", Variant(), u""},
        {"no bytes", Binary(""), u""},
        {"one byte", Binary("A"), u"QQ=="},
        {"two bytes", Binary("AB"), u"QUI="},
        {"three bytes", Binary("ABC"), u"QUJD"},
        {"four bytes", Binary("ABCD"), u"QUJDRA=="},
        {"high bytes", Binary("\xFB\xFF"), u"+/8="},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.value.AsString()), c.expected) << c.name;
}

struct ErrorCase {
    const char* name;
    Variant value;
    std::u16string message;
};

TEST(VariantTest, ConversionsWithoutAResultThrowTheConversionError) {
    // An error value shows the processor's full error text.
    String full_text;
    CreateErrorFormat()->Format(full_text, SomeError());
    const std::u16string error_text = Text(full_text);
    // Searching backwards from position 0 can match only at the start. The check ensures that the
    // text built at run time holds the real message, since the cases below would also agree on an
    // empty one.
    ASSERT_EQ(error_text.rfind(u"The first record.\n\n    Error code: 0x40001", 0), 0u);
    // A number followed by other text gives no partial result, and a blank in front is refused
    // although one behind is accepted elsewhere. An identifier is reported under the tag TString,
    // with its byte E9 shown as U+00E9.
    const ErrorCase to_double[] = {
        {"sign", Variant::FromString(String(u"-5")),
         u"Failed to convert from TString('-5') to TDouble."},
        {"no number", Variant::FromString(String(u"five")),
         u"Failed to convert from TString('five') to TDouble."},
        {"leading blank", Variant::FromString(String(u" 42")),
         u"Failed to convert from TString(' 42') to TDouble."},
        {"rest", Variant::FromString(String(u"12 apples")),
         u"Failed to convert from TString('12 apples') to TDouble."},
        {"empty text", Variant::FromString(String(u"")),
         u"Failed to convert from TString('') to TDouble."},
        {"identifier", Variant::FromIdentifier("a\xE9"),
         u"Failed to convert from TString('a\u00E9') to TDouble."},
        {"binary", Binary("A"), u"Failed to convert from TBinary('<binary data>') to TDouble."},
        {"variant", Variant::FromVariantTag(),
         u"Failed to convert from TVariant('<unknown>') to TDouble."},
        {"error", Variant::FromError(SomeError()),
         u"Failed to convert from TError('" + error_text + u"') to TDouble."},
        {"empty", Variant(), u"Failed to convert from TEmpty('<void>') to TDouble."},
    };
    for (const auto& c : to_double)
        EXPECT_EQ(ConversionMessage(c.value, true), c.message) << c.name;
    // Binary and empty values are not in this list because AsString has a result for them: base64
    // and the empty text.
    const ErrorCase to_string[] = {
        {"variant", Variant::FromVariantTag(),
         u"Failed to convert from TVariant('<unknown>') to TString."},
        {"error", Variant::FromError(SomeError()),
         u"Failed to convert from TError('" + error_text + u"') to TString."},
    };
    for (const auto& c : to_string)
        EXPECT_EQ(ConversionMessage(c.value, false), c.message) << c.name;
}

// Text is read by the decimal number format, then by the size format.
TEST(VariantTest, AsDoubleReadsNumberAndSizeTexts) {
    // Size units are powers of 1024 and their case does not matter: 10 KB is 10 * 1024 = 10240,
    // and 1.5 mb is 1.5 * 1048576 = 1572864. The text 18446744073709551616 is 2^64, one more than
    // an unsigned 64-bit integer holds, and must still give the exact double. A bare 0x prefix
    // counts as zero, not as an error.
    const DoubleCase cases[] = {
        {"decimal", Variant::FromString(String(u"42")), 42.0},
        {"hexadecimal", Variant::FromString(String(u"0x1F")), 31.0},
        {"prefix alone", Variant::FromString(String(u"0x")), 0.0},
        {"trailing blank", Variant::FromString(String(u"7 ")), 7.0},
        {"size", Variant::FromString(String(u"10 KB")), 10240.0},
        {"fraction", Variant::FromString(String(u"1.5")), 1.5},
        {"size with fraction", Variant::FromString(String(u"1.5 mb")), 1572864.0},
        {"grouping", Variant::FromString(String(u"1,234")), 1234.0},
        {"beyond 64 bits", Variant::FromString(String(u"18446744073709551616")),
         18446744073709551616.0},
        {"identifier", Variant::FromIdentifier("12"), 12.0},
        {"identifier size", Variant::FromIdentifier("2 GB"), 2147483648.0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.AsDouble(), c.expected) << c.name;
}

TEST(VariantTest, AsStringWritesNumbersAndDates) {
    // 32-bit integers are written with grouping, 64-bit ones without it and as unsigned, so the
    // signed value -1 gives the same text as the largest unsigned one. The date is 18:05:09 UTC,
    // shown four hours earlier, with a narrow no-break space before PM.
    const StringCase cases[] = {
        {"double", Variant::FromDouble(1234.5), u"1,234.5"},
        {"long", Variant::FromLong(-1234567), u"-1,234,567"},
        {"ulong", Variant::FromULong(4000000000u), u"4,000,000,000"},
        {"ulong64", Variant::FromULong64(std::numeric_limits<uint64_t>::max()),
         u"18446744073709551615"},
        {"long64", Variant::FromLong64(-1), u"18446744073709551615"},
        {"long64 plain", Variant::FromLong64(1234567), u"1234567"},
        // Short date, medium time, default locale and zone.
        {"date", Variant::FromDate(1719857109000.0), u"7/1/24, 2:05:09\u202FPM"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.value.AsString()), c.expected) << c.name;
}

TEST(VariantTest, CheckTagThrowsTheGetValueError) {
    const Variant text = Variant::FromString(String(u"x"));
    // A matching tag returns quietly; an exception here would fail the test.
    text.CheckTag(Variant::TString);
    EXPECT_EQ(ErrorMessage([&] { text.CheckTag(Variant::TDouble); }, kVariantGetValueError,
                           "FormatGetValueError"),
              u"Failed to get value of type 'TDouble' from value TString('x').");
    EXPECT_EQ(ErrorMessage([&] { Variant::FromBool(true).CheckTag(Variant::TEmpty); },
                           kVariantGetValueError, "FormatGetValueError"),
              u"Failed to get value of type 'TEmpty' from value TBool('true').");
    // Numbers and dates show as the message format writes them.
    EXPECT_EQ(ErrorMessage([&] { Variant::FromDouble(1234.5).CheckTag(Variant::TLong); },
                           kVariantGetValueError, "FormatGetValueError"),
              u"Failed to get value of type 'TLong' from value TDouble('1,234.5').");
    EXPECT_EQ(ErrorMessage([&] { Variant::FromLong64(-1).CheckTag(Variant::TLong); },
                           kVariantGetValueError, "FormatGetValueError"),
              u"Failed to get value of type 'TLong' from value TLong64('18446744073709551615').");
    // The date 0 is written as the epoch in a zone five hours behind UTC, where AsString would
    // give an empty text.
    EXPECT_EQ(
        ErrorMessage([&] { Variant::FromDate(0.0).CheckTag(Variant::TDouble); },
                     kVariantGetValueError, "FormatGetValueError"),
        u"Failed to get value of type 'TDouble' from value TDate('12/31/69, 7:00:00\u202FPM').");
    // The error is a Common::Error for callers that catch those.
    try {
        text.CheckTag(Variant::TLong);
        ADD_FAILURE();
    } catch (const Common::Error& error) {
        EXPECT_EQ(error.GetCode(), kVariantGetValueError);
    }
}

// A tag without a name fails in the name lookup, with the name table's error.
TEST(VariantTest, ATagWithoutANameFailsInTheNameTable) {
    try {
        // 14 is one past TEmpty, the last tag. Looking up its name throws while the message is
        // still being built, so the conversion error itself is never thrown.
        FormatConversionError(Variant(), static_cast<Variant::Tag>(14));
        ADD_FAILURE();
    } catch (const Variant::Error&) {
        ADD_FAILURE() << "a conversion error";
    } catch (const Common::Error& error) {
        EXPECT_EQ(error.GetCode(), kStringEnumValueError);
        EXPECT_EQ(error.GetText(),
                  u"Failed to convert value '14' of enumerator 'Type' to a string value.");
    }
}

TEST(VariantTest, CopiesOwnTheirTexts) {
    // The source is held by pointer so that it can be destroyed before the copy is read. A copy
    // that only pointed at the source's text would then read freed memory.
    auto original = std::make_unique<Variant>(Variant::FromString(String(u"kept text")));
    const Variant copy = *original;
    EXPECT_NE(&copy.GetString(), &original->GetString());
    original.reset();
    EXPECT_EQ(Text(copy.AsString()), u"kept text");

    auto identifier = std::make_unique<Variant>(Variant::FromIdentifier("name"));
    Variant assigned = Variant::FromLong(1);
    // The target holds a number before the assignment, so both its tag and the kind of its payload
    // have to change.
    assigned = *identifier;
    EXPECT_NE(assigned.GetIdentifier(), identifier->GetIdentifier());
    identifier.reset();
    EXPECT_STREQ(assigned.GetIdentifier(), "name");
    // Self-assignment must not free the text before copying it.
    assigned = assigned;
    EXPECT_STREQ(assigned.GetIdentifier(), "name");

    Variant moved = std::move(assigned);
    // Reading the source after the move is intended: it must have become an empty value while the
    // text went to the new one.
    EXPECT_EQ(assigned.GetTag(), Variant::TEmpty);
    EXPECT_STREQ(moved.GetIdentifier(), "name");
}

TEST(VariantTest, CopiesShareBuffersAndErrors) {
    const Variant binary = Binary("xyz");
    {
        // The inner scope destroys the copy first, and the buffer must survive that because the
        // outer value still refers to it.
        const Variant copy = binary;
        EXPECT_EQ(copy.GetBinary(), binary.GetBinary());
    }
    EXPECT_EQ(Text(binary.AsString()), u"eHl6");

    const Common::Error error = SomeError();
    // The count is taken while the local error holds the record, so the checks below measure only
    // what the variants add: one reference for the value and one for its copy.
    const int64_t before = error.GetHead()->refs;
    {
        const Variant value = Variant::FromError(error);
        const Variant copy = value;
        EXPECT_EQ(error.GetHead()->refs, before + 2);
    }
    EXPECT_EQ(error.GetHead()->refs, before);
    // An error without a record can be wrapped too, and its head stays null.
    EXPECT_EQ(Variant::FromError(Common::Error()).GetError().GetHead(), nullptr);
}

// An object with a reference count, given out as a value provider either by itself or through
// its interface access.
class Counted : public ValueProvider, public InterfaceAccess {
public:
    explicit Counted(Variant value) : value_(std::move(value)) {}
    // Hands out the stored value whatever tag was asked for, so a test can have the provider
    // answer with the wrong kind. The tag is noted for the test to compare.
    void GetVariantValue(int32_t tag, Variant& value) override {
        asked = tag;
        value = value_;
    }
    // Only counts. The objects live on the stack of the test, so reaching zero must not delete
    // them.
    void Release() override { --refs; }
    // Success adds a reference that the caller has to give back through Release; a refusal leaves
    // the count alone.
    void* QueryInterface(uint32_t id) override {
        if (id != kValueProviderInterfaceId || !offers_provider) return nullptr;
        ++refs;
        // The class has two bases and the result is a void pointer, so the cast picks the
        // ValueProvider part before the type is lost.
        return static_cast<ValueProvider*>(this);
    }

    // Starts with the reference of the test itself, so a balanced run ends at 1.
    int refs = 1;
    // -1 is no tag and means that the provider has not been asked yet.
    int32_t asked = -1;
    bool offers_provider = true;

private:
    Variant value_;
};

class CountedType : public InterfaceType {
public:
    CountedType(uint32_t id, bool access) : id_(id), access_(access) {}
    uint32_t GetTypeId() const override { return id_; }
    // The object arrives as a void pointer and is cast straight back to Counted, so it must have
    // been passed in as a pointer to a whole Counted. Null means that the object offers no access.
    InterfaceAccess* GetInterfaceAccess(void* object) const override {
        return access_ ? static_cast<Counted*>(object) : nullptr;
    }
    void AddObjectRef(void* object) const override { ++static_cast<Counted*>(object)->refs; }
    void ReleaseObject(void* object) const override { --static_cast<Counted*>(object)->refs; }

private:
    uint32_t id_;
    bool access_;
};

TEST(VariantTest, InterfacesGiveTheirValueThroughTheProvider) {
    // The two types stand for the two ways to a provider. The first has the provider's own id and
    // gives no access, so the object itself must serve as the provider; the second has another id,
    // so the provider has to come from QueryInterface.
    const CountedType provider_type(kValueProviderInterfaceId, false);
    const CountedType other_type(0x1234, true);
    for (const InterfaceType* type : {static_cast<const InterfaceType*>(&provider_type),
                                      static_cast<const InterfaceType*>(&other_type)}) {
        Counted number(Variant::FromDouble(2.5));
        {
            const Variant value = Variant::FromInterface(&number, type);
            EXPECT_EQ(number.refs, 2);
            const Variant copy = value;
            EXPECT_EQ(number.refs, 3);
            EXPECT_EQ(copy.AsDouble(), 2.5);
            EXPECT_EQ(number.asked, Variant::TDouble);
            // Still 3, for the test, the value and its copy: a reference that the conversion took
            // from QueryInterface has been released.
            EXPECT_EQ(number.refs, 3);
        }
        EXPECT_EQ(number.refs, 1);

        Counted text(Variant::FromString(String(u"named")));
        const Variant value = Variant::FromInterface(&text, type);
        EXPECT_EQ(Text(value.AsString()), u"named");
        EXPECT_EQ(text.asked, Variant::TString);
        // A value of another tag than the one asked for is the get-value error, and the
        // provider is given back all the same.
        EXPECT_EQ(
            ErrorMessage([&] { value.AsDouble(); }, kVariantGetValueError, "FormatGetValueError"),
            u"Failed to get value of type 'TDouble' from value TString('named').");
        // One reference for the test and one for the value remain, so the error path leaves
        // nothing behind.
        EXPECT_EQ(text.refs, 2);
    }
}

TEST(VariantTest, InterfacesWithoutAProviderCannotBeConverted) {
    const CountedType no_access(0x1234, false);
    const CountedType access(0x1234, true);
    Counted object(Variant::FromDouble(1.0));
    // From here on QueryInterface refuses. Together with the type that gives no access and the
    // null object, this makes three ways to have no provider, and they all end in the same
    // message.
    object.offers_provider = false;
    const char16_t expected[] =
        u"Failed to convert from TInterface('<unknown interface>') to TDouble.";
    EXPECT_EQ(ConversionMessage(Variant::FromInterface(&object, &no_access), true), expected);
    EXPECT_EQ(ConversionMessage(Variant::FromInterface(&object, &access), true), expected);
    // CountedType would count through the pointer it is given, so the variant must not ask it to
    // add or release a reference for a null object.
    EXPECT_EQ(ConversionMessage(Variant::FromInterface(nullptr, &access), true), expected);
    // The temporary variants are gone by now and must have returned their references, even though
    // each conversion threw.
    EXPECT_EQ(object.refs, 1);
}

}  // namespace
}  // namespace Processor
