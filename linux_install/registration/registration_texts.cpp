/*
 * Prepares catalog texts for display by widening byte strings to UTF-16 and filling message
 * placeholders. Widening does not decode UTF-8: a character of two bytes becomes two code units.
 */
#include "linux_install/registration/registration_texts.h"

#include "core/common/messages.h"
#include "linux_install/engine/package.h"
#include "text_format/message_format.h"

std::u16string BytesToUtf16(const std::string& bytes) {
    const Processor::String wide = WidenBytes(bytes);
    return std::u16string(wide.getBuffer(), static_cast<size_t>(wide.length()));
}

std::u16string FormatCatalogMessage(uint32_t message,
                                    const std::vector<TextFormat::Value>& values) {
    return TextFormat::CreateMessageFormat()->Format(Common::GetMessageText(message), values.data(),
                                                     static_cast<uint32_t>(values.size()));
}
