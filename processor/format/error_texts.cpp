/*
 * Produces the single pieces of an error's text from its head record, and widens narrow text for
 * them. A field is looked up as wide text, then as narrow text, and last as a number, so the first
 * kind the record has decides the form.
 */
#include <cstring>
#include <memory>
#include <string>

#include "core/common/error_message_text.h"
#include "processor/format/error_format.h"
#include "processor/number_format.h"

namespace Processor {

namespace {

String Quoted(const String& text, bool quoted) {
    // Empty text gets no quotes, so an empty parameter shows as nothing rather than as "".
    if (text.isEmpty() || !quoted) return text;
    String result(u'"');
    return result.append(text).append(u'"');
}

}  // namespace

String ErrorMessageText(const Common::Error& error) { return Common::ErrorToMessageText(error); }

String ErrorFieldText(const Common::Error& error, const char* name, bool quoted) {
    const Common::ErrorInfo* record = error.GetHead();
    if (record != nullptr) {
        // Only a null pointer moves on to the next kind; a parameter that is present but empty is
        // returned as empty text and does not fall through to the number.
        if (const char16_t* wide = record->ops->GetWideParameter(record, name)) {
            return Quoted(String(wide), quoted);
        }
        if (const char* narrow = record->ops->GetNarrowParameter(record, name)) {
            return Quoted(WidenNarrowText(narrow), quoted);
        }
    }
    const Variant number = Variant::FromLong64(
        record != nullptr ? static_cast<int64_t>(record->ops->GetIntParameter(record, name)) : 0);
    String text;
    String hex;
    CreateNumberFormat(kLocaleNumberFormat)->Format(text, number, 0);
    CreateNumberFormat(kHexNumberFormat)->Format(hex, number, 0);
    return text.append(u" (0x").append(hex).append(u')');
}

String WidenNarrowText(const char* text) {
    if (text == nullptr) return String();
    const size_t length = std::strlen(text);
    const std::unique_ptr<char16_t[]> wide = CopyNarrowToWide(text, length);
    return String(wide.get(), static_cast<int32_t>(length));
}

std::unique_ptr<char16_t[]> CopyNarrowToWide(const char* text, size_t length) {
    if (text == nullptr) return nullptr;
    auto wide = std::make_unique<char16_t[]>(length + 1);
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended where char is
    // signed: 0xE9 becomes U+00E9, not U+FFE9.
    for (size_t i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    wide[length] = 0;
    return wide;
}

}  // namespace Processor
