/*
 * Gives an error's message as UTF-8, by way of the UTF-16 text that the error library supplies.
 */
#include "core/common/error_text.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/registration_services.h"

std::string ErrorToString(const Common::Error& error) {
    const std::u16string text = Common::GetErrorText(error);
    std::string utf8;
    Common::Utf16ToUtf8(utf8, text.data(), text.size());
    return utf8;
}
