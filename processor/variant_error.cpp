#include <unicode/unistr.h>

#include <string>

#include "core/common/messages.h"
#include "processor/format/message_format.h"
#include "processor/variant.h"
#include "processor/variant_type_enum.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/variant";
constexpr uint32_t kConversionMessage = 2124;
constexpr uint32_t kGetValueMessage = 2126;

// The tag's name from the table "Type"; a tag without a name throws the table's error.
Variant TagName(int32_t tag) {
    return Variant::FromIdentifier(ToString(GetVariantTypeEnum(), tag).c_str());
}

// The catalog's message with the tag names and the value as its arguments.
Variant::Error MakeError(uint32_t code, uint32_t message, const Variant (&arguments)[3],
                         const Common::ErrorSite& site) {
    String text;
    CreateMessageFormat()->Format(text, String(Common::GetMessageText(message)), arguments, 3);
    const std::u16string wide(text.getBuffer(), static_cast<size_t>(text.length()));
    return Variant::Error(Common::Error(code, wide.c_str(), site));
}

}  // namespace

Variant::Error FormatConversionError(const Variant& value, Variant::Tag target) {
    return MakeError(kVariantConversionError, kConversionMessage,
                     {TagName(value.GetTag()), value, TagName(target)},
                     COMMON_ERROR_SITE(kSourceFile, "FormatConversionError", 341));
}

Variant::Error FormatGetValueError(const Variant& value, Variant::Tag wanted) {
    return MakeError(kVariantGetValueError, kGetValueMessage,
                     {TagName(wanted), TagName(value.GetTag()), value},
                     COMMON_ERROR_SITE(kSourceFile, "FormatGetValueError", 356));
}

}  // namespace Processor
