// For the tests and the fuzz target: the formatter that reads every pattern on every use,
// which the formatter that keeps its patterns must match text for text and report for report.
#pragma once

#include <memory>

#include "processor/format/message_format.h"

namespace Processor::detail {

std::unique_ptr<MessageFormat> CreateReadingMessageFormat();

}  // namespace Processor::detail
