#include <unicode/unistr.h>

#include <string>
#include <vector>

#include "core/common/error_text.h"
#include "core/common/messages.h"
#include "enterprise/common/strings/placeholders.h"
#include "processor/date_format.h"
#include "processor/formaters_holder.h"
#include "processor/variant.h"
#include "processor/variant_type_enum.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/variant";
constexpr uint32_t kConversionMessage = 2124;
constexpr uint32_t kGetValueMessage = 2126;

std::u16string ToU16(const icu::UnicodeString& text) {
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

// The tag's name from the table "Type"; a tag without a name throws the table's error.
std::u16string TagName(int32_t tag) {
    return ToU16(icu::UnicodeString(ToString(GetVariantTypeEnum(), tag).c_str(), ""));
}

// A date in the short date and medium time style, a number in the locale's format.
std::u16string FormattedText(const Variant& value) {
    String text;
    if (value.GetTag() == Variant::TDate) {
        CreateDateTimeFormat(kDateStyleShort)->Format(text, value.GetDouble());
    } else {
        GetFormatersHolder()->GetNumberFormat().Format(text, value, 0);
    }
    return text.isEmpty() ? u"<unknown>" : ToU16(text);
}

// The value as a message argument shows it.
std::u16string ArgumentText(const Variant& value) {
    switch (value.GetTag()) {
        case Variant::TString:
            return ToU16(value.GetString());
        case Variant::TIdentifier:
            return ToU16(
                icu::UnicodeString(value.GetIdentifier(), -1, static_cast<const char*>(nullptr)));
        case Variant::TBool:
            return value.GetBool() ? u"true" : u"false";
        case Variant::TBinary:
            return u"<binary data>";
        case Variant::TInterface:
            return u"<unknown interface>";
        case Variant::TError:
            return Common::GetErrorText(value.GetError());
        case Variant::TEmpty:
            return u"<void>";
        case Variant::TDate:
        case Variant::TDouble:
        case Variant::TLong:
        case Variant::TULong:
        case Variant::TLong64:
        case Variant::TULong64:
            return FormattedText(value);
        default:
            return u"<unknown>";
    }
}

Variant::Error MakeError(uint32_t code, uint32_t message,
                         const std::vector<std::u16string>& arguments,
                         const Common::ErrorSite& site) {
    const std::u16string text =
        Common::FormatPlaceholdersW(Common::GetMessageText(message), arguments);
    return Variant::Error(Common::Error(code, text.c_str(), site));
}

}  // namespace

Variant::Error FormatConversionError(const Variant& value, Variant::Tag target) {
    return MakeError(kVariantConversionError, kConversionMessage,
                     {TagName(value.GetTag()), ArgumentText(value), TagName(target)},
                     COMMON_ERROR_SITE(kSourceFile, "FormatConversionError", 341));
}

Variant::Error FormatGetValueError(const Variant& value, Variant::Tag wanted) {
    return MakeError(kVariantGetValueError, kGetValueMessage,
                     {TagName(wanted), TagName(value.GetTag()), ArgumentText(value)},
                     COMMON_ERROR_SITE(kSourceFile, "FormatGetValueError", 356));
}

}  // namespace Processor
