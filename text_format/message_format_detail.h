// For the tests and the fuzz target: the formatter that reads every pattern on every use,
// which formatters that keep their patterns must match text for text.
#pragma once

#include <memory>

#include "text_format/message_format.h"

namespace TextFormat::detail {

std::unique_ptr<MessageFormat> CreateReadingMessageFormat();

}  // namespace TextFormat::detail
