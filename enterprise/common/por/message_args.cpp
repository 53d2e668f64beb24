/*
 * Converts the UTF-8 argument to UTF-16 and puts it in place of the message's placeholder; the
 * Name overload goes through the const char* one.
 */
#include "enterprise/common/por/message_args.h"

#include "enterprise/common/strings/placeholders.h"
#include "enterprise/common/strings/utf8.h"

namespace Por {

std::u16string FormatMessageArgs(const char16_t* message, const char* argument) {
    return Common::FormatPlaceholdersW(message, {Common::U16StringFromUtf8(argument)});
}

std::u16string FormatMessageArgs(const char16_t* message, const Name& argument) {
    return FormatMessageArgs(message, argument.GetText());
}

}  // namespace Por
