/*
 * Turns printf-style arguments into the text an exception carries and writes that text to the log.
 * The formatting members end in SetDescription, which enforces the length limit. Error logs the
 * text before the cut, InternalError the finished description after it.
 */
#include "linux_install/engine/installer_errors.h"

#include <cstdarg>

#include "core/common/messages.h"
#include "core/common/safe_assert.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/format_text.h"
#include "linux_install/engine/installer_log.h"

namespace {

constexpr char kSource[] = "linux_install/engine/installer_errors";

std::string FormatText(const char* format, va_list args) {
    std::string text;
    AppendFormatted(text, format, args);
    return text;
}

}  // namespace

Error::~Error() = default;

void Error::SetDescription(const std::string& text) {
    if (has_description_) Common::SafeAssert("descr == 0", kSource, 47);
    description_.assign(text, 0, Utf8CutLength(text, kMaxDescription));
    has_description_ = true;
}

void Error::Describe(const char* format, va_list args) {
    const std::string text = FormatText(format, args);
    InstallerLog::Error("%s", text.c_str());
    SetDescription(text);
}

void Error::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Describe(format, args);
    va_end(args);
}

void Error::FormatMessage(uint32_t message, ...) {
    va_list args;
    va_start(args, message);
    Describe(ConvertMessage(Common::GetMessageText(message), 0), args);
    va_end(args);
}

void InternalError::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    char prefix[kMaxDescription + 1];
    snprintf(prefix, sizeof prefix, "Internal error at %s:%i: ", file_.c_str(), line_);
    SetDescription(prefix + text);
    InstallerLog::Error("%s", GetDescription());
}

void ThrowInternalError(const char* file, int32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    InternalError error(file, line);
    // The text is already formatted; "%s" keeps a percent sign in it from being read as a
    // conversion.
    error.Format("%s", text.c_str());
    throw error;
}

// shared_ptr calls a custom deleter even for a null stream, hence the check.
TransactionError::TransactionError(FILE* output)
    : output_(output, [](FILE* stream) {
          if (stream != nullptr) fclose(stream);
      }) {}
