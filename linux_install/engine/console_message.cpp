/*
 * Joins catalog lookup and conversion; width 0 means the text is not shortened.
 */
#include "linux_install/engine/console_message.h"

#include "core/common/messages.h"
#include "linux_install/engine/console_text.h"

const char* ConsoleMessage(uint32_t number) {
    return ConvertMessage(Common::GetMessageText(number), 0);
}
