/*
 * Points the installer log at a temporary file and reads it back, whole or as messages without
 * their stamps. The log's file and level are global, so one capture at a time is in effect, and
 * the destructor sets the info level, whatever it was before.
 */
#include "tests/support/log_capture.h"

#include <cctype>

#include "linux_install/engine/installer_log.h"
#include "tests/support/text_lines.h"

namespace test_support {

LogCapture::LogCapture(int level) : file_(tmpfile()) {
    InstallerLog::SetFile(file_);
    InstallerLog::SetLevel(level);
}

LogCapture::~LogCapture() {
    // The log has to let go of the file before it is closed, or later messages would go to a
    // closed stream.
    InstallerLog::SetFile(nullptr);
    InstallerLog::SetLevel(InstallerLog::kInfo);
    if (file_ != nullptr) fclose(file_);
}

std::string LogCapture::Text() const {
    std::string text;
    if (file_ == nullptr) return text;
    fflush(file_);
    // The log goes on writing through this same stream, so the position is restored after the
    // read.
    const long end = ftell(file_);
    rewind(file_);
    char block[4096];
    size_t count;
    while ((count = fread(block, 1, sizeof block, file_)) != 0) text.append(block, count);
    fseek(file_, end, SEEK_SET);
    return text;
}

std::vector<std::string> LogCapture::Messages() const { return LogMessages(Text()); }

size_t LogStampLength(const std::string& line) {
    // '9' stands for a digit, '+' for a sign.
    static const char kShape[] = "9999-99-99T99:99:99+9999:";
    // Leaves out the terminating null: 19 characters of date and time, 5 of offset and the colon
    // make 25.
    const size_t length = sizeof kShape - 1;
    if (line.size() < length) return 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = line[i];
        const bool fits = kShape[i] == '9'   ? isdigit(static_cast<unsigned char>(c)) != 0
                          : kShape[i] == '+' ? c == '+' || c == '-'
                                             : c == kShape[i];
        if (!fits) return 0;
    }
    return length;
}

std::vector<std::string> LogMessages(const std::string& text) {
    std::vector<std::string> messages;
    for (const std::string& line : SplitLines(text))
        messages.push_back(line.substr(LogStampLength(line)));
    return messages;
}

}  // namespace test_support
