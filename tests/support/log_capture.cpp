#include "tests/support/log_capture.h"

#include <regex>

#include "linux_install/engine/installer_log.h"
#include "tests/support/text_lines.h"

namespace test_support {

LogCapture::LogCapture(int level) : file_(tmpfile()) {
    InstallerLog::SetFile(file_);
    InstallerLog::SetLevel(level);
}

LogCapture::~LogCapture() {
    InstallerLog::SetFile(nullptr);
    InstallerLog::SetLevel(InstallerLog::kInfo);
    if (file_ != nullptr) fclose(file_);
}

std::string LogCapture::Text() const {
    std::string text;
    if (file_ == nullptr) return text;
    fflush(file_);
    const long end = ftell(file_);
    rewind(file_);
    char block[4096];
    size_t count;
    while ((count = fread(block, 1, sizeof block, file_)) != 0) text.append(block, count);
    fseek(file_, end, SEEK_SET);
    return text;
}

std::vector<std::string> LogCapture::Messages() const { return LogMessages(Text()); }

std::vector<std::string> LogMessages(const std::string& text) {
    static const std::regex kStamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4}:)");
    std::vector<std::string> messages;
    for (const std::string& line : SplitLines(text))
        messages.push_back(
            std::regex_replace(line, kStamp, "", std::regex_constants::format_first_only));
    return messages;
}

}  // namespace test_support
