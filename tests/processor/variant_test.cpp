#include "processor/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/common/error_text.h"
#include "processor/binary_buffer.h"
#include "processor/string_enum.h"
#include "processor/variant_interface.h"

namespace Processor {
namespace {

std::u16string Text(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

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
    try {
        call();
    } catch (const Variant::Error& error) {
        const Common::ErrorInfo* head = error.GetHead();
        EXPECT_EQ(head->code, code);
        EXPECT_STREQ(head->file, "processor/variant");
        EXPECT_STREQ(head->function, function);
        EXPECT_EQ(head->site_id,
                  Common::ErrorSiteBase("processor/variant") + static_cast<uint64_t>(head->line));
        return error.GetText();
    }
    return u"";
}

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
    EXPECT_EQ(Variant::FromInterface(nullptr, nullptr).GetTag(), Variant::TInterface);
    EXPECT_EQ(Binary("ab").GetTag(), Variant::TBinary);
    EXPECT_EQ(Binary("ab").GetBinary()->GetSize(), 2u);
    EXPECT_EQ(Variant::FromIdentifier("id").GetTag(), Variant::TIdentifier);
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

// Text is read as a number, and numbers and dates are written as text, by the library's number,
// size and date formats; without them these conversions fail with the conversion error.
TEST(VariantTest, ConversionsWithoutAResultThrowTheConversionError) {
    const std::u16string error_text = Common::GetErrorText(SomeError());
    const ErrorCase to_double[] = {
        {"string", Variant::FromString(String(u"-5")),
         u"Failed to convert from TString('-5') to TDouble."},
        {"number text", Variant::FromString(String(u"42")),
         u"Failed to convert from TString('42') to TDouble."},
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
    const ErrorCase to_string[] = {
        {"date", Variant::FromDate(1.5e12),
         u"Failed to convert from TDate('<unknown>') to TString."},
        {"double", Variant::FromDouble(1.5),
         u"Failed to convert from TDouble('<unknown>') to TString."},
        {"long", Variant::FromLong(1), u"Failed to convert from TLong('<unknown>') to TString."},
        {"ulong", Variant::FromULong(1), u"Failed to convert from TULong('<unknown>') to TString."},
        {"long64", Variant::FromLong64(-1),
         u"Failed to convert from TLong64('<unknown>') to TString."},
        {"ulong64", Variant::FromULong64(1),
         u"Failed to convert from TULong64('<unknown>') to TString."},
        {"variant", Variant::FromVariantTag(),
         u"Failed to convert from TVariant('<unknown>') to TString."},
        {"error", Variant::FromError(SomeError()),
         u"Failed to convert from TError('" + error_text + u"') to TString."},
    };
    for (const auto& c : to_string)
        EXPECT_EQ(ConversionMessage(c.value, false), c.message) << c.name;
}

TEST(VariantTest, CheckTagThrowsTheGetValueError) {
    const Variant text = Variant::FromString(String(u"x"));
    text.CheckTag(Variant::TString);
    EXPECT_EQ(ErrorMessage([&] { text.CheckTag(Variant::TDouble); }, kVariantGetValueError,
                           "FormatGetValueError"),
              u"Failed to get value of type 'TDouble' from value TString('x').");
    EXPECT_EQ(ErrorMessage([&] { Variant::FromBool(true).CheckTag(Variant::TEmpty); },
                           kVariantGetValueError, "FormatGetValueError"),
              u"Failed to get value of type 'TEmpty' from value TBool('true').");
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
    auto original = std::make_unique<Variant>(Variant::FromString(String(u"kept text")));
    const Variant copy = *original;
    EXPECT_NE(&copy.GetString(), &original->GetString());
    original.reset();
    EXPECT_EQ(Text(copy.AsString()), u"kept text");

    auto identifier = std::make_unique<Variant>(Variant::FromIdentifier("name"));
    Variant assigned = Variant::FromLong(1);
    assigned = *identifier;
    EXPECT_NE(assigned.GetIdentifier(), identifier->GetIdentifier());
    identifier.reset();
    EXPECT_STREQ(assigned.GetIdentifier(), "name");
    assigned = assigned;
    EXPECT_STREQ(assigned.GetIdentifier(), "name");

    Variant moved = std::move(assigned);
    EXPECT_EQ(assigned.GetTag(), Variant::TEmpty);
    EXPECT_STREQ(moved.GetIdentifier(), "name");
}

TEST(VariantTest, CopiesShareBuffersAndErrors) {
    const Variant binary = Binary("xyz");
    {
        const Variant copy = binary;
        EXPECT_EQ(copy.GetBinary(), binary.GetBinary());
    }
    EXPECT_EQ(Text(binary.AsString()), u"eHl6");

    const Common::Error error = SomeError();
    const int64_t before = error.GetHead()->refs;
    {
        const Variant value = Variant::FromError(error);
        const Variant copy = value;
        EXPECT_EQ(error.GetHead()->refs, before + 2);
    }
    EXPECT_EQ(error.GetHead()->refs, before);
    EXPECT_EQ(Variant::FromError(Common::Error()).GetError().GetHead(), nullptr);
}

// An object with a reference count, given out as a value provider either by itself or through
// its interface access.
class Counted : public ValueProvider, public InterfaceAccess {
public:
    explicit Counted(Variant value) : value_(std::move(value)) {}
    void GetVariantValue(int32_t tag, Variant& value) override {
        asked = tag;
        value = value_;
    }
    void Release() override { --refs; }
    void* QueryInterface(uint32_t id) override {
        if (id != kValueProviderInterfaceId || !offers_provider) return nullptr;
        ++refs;
        return static_cast<ValueProvider*>(this);
    }

    int refs = 1;
    int32_t asked = -1;
    bool offers_provider = true;

private:
    Variant value_;
};

class CountedType : public InterfaceType {
public:
    CountedType(uint32_t id, bool access) : id_(id), access_(access) {}
    uint32_t GetTypeId() const override { return id_; }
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
        EXPECT_EQ(text.refs, 2);
    }
}

TEST(VariantTest, InterfacesWithoutAProviderCannotBeConverted) {
    const CountedType no_access(0x1234, false);
    const CountedType access(0x1234, true);
    Counted object(Variant::FromDouble(1.0));
    object.offers_provider = false;
    const char16_t expected[] =
        u"Failed to convert from TInterface('<unknown interface>') to TDouble.";
    EXPECT_EQ(ConversionMessage(Variant::FromInterface(&object, &no_access), true), expected);
    EXPECT_EQ(ConversionMessage(Variant::FromInterface(&object, &access), true), expected);
    EXPECT_EQ(ConversionMessage(Variant::FromInterface(nullptr, &access), true), expected);
    EXPECT_EQ(object.refs, 1);
}

}  // namespace
}  // namespace Processor
