// The installer log of a test: a temporary file handed to the log while the object lives, so
// that a test can read what its code logged.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

class LogCapture {
public:
    // Sets the level too (the log's default is 2).
    explicit LogCapture(int level = 2);
    // Takes the file from the log again and closes it.
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written so far.
    std::string Text() const;
    // The lines, each without its time stamp and colon (raw writes count as lines of their
    // own); a line that lacks the stamp is kept whole.
    std::vector<std::string> Messages() const;

    FILE* file() const { return file_; }

private:
    FILE* file_;
};

// The length of the time stamp and colon that begin a log line ("2018-06-29T14:03:07+0300:"),
// or 0 when the line does not begin with one.
size_t LogStampLength(const std::string& line);

// The lines of a log's text without their time stamps and colons.
std::vector<std::string> LogMessages(const std::string& text);

}  // namespace test_support
