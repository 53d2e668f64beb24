/*
 * Formats a pattern through the TextFormat library, passing the argument as an array of one value.
 */
#include "linux_install/driver/format_message.h"

#include "text_format/message_format.h"

std::u16string FormatMessageWithString(const std::u16string& pattern,
                                       const std::u16string& argument) {
    const TextFormat::Value value = argument;
    return TextFormat::CreateMessageFormat()->Format(pattern, &value, 1);
}
