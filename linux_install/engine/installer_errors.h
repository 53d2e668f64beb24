// The installer's own failures: a small family of exceptions rooted in Error, thrown by value
// and caught by reference. Every description set on one is also written to the installer log
// at error level, so the log records each failure even when it is caught and handled later.
// ExitError stands outside the family: a handler for Error never catches a request to end the
// run.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class Error {
public:
    // Descriptions longer than this are cut (never inside a UTF-8 sequence).
    static constexpr size_t kMaxDescription = 4095;

    Error() = default;
    virtual ~Error();

    // Logs the whole formatted text, then keeps it, cut, as the description. Outside text
    // (a URL, a path, a tool's output) is passed as an argument of "%s", never as the format.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same with the catalog message `message` in the console charset as the format.
    void FormatMessage(uint32_t message, ...);

    // The description, or null when none was set.
    const char* GetDescription() const { return has_description_ ? description_.c_str() : nullptr; }

protected:
    // Keeps `text` cut to kMaxDescription bytes; a second description is reported.
    void SetDescription(const std::string& text);

private:
    // Logs the formatted text whole and keeps it as the description.
    void Describe(const char* format, va_list args);

    std::string description_;
    bool has_description_ = false;
};

// Ends the run with a message.
class FatalError : public Error {};

// An impossible state or unreadable data: the description names the source file and line.
class InternalError : public FatalError {
public:
    // `file` names the source without its extension ("linux_install/engine/installer").
    InternalError(const char* file, int32_t line) : file_(file), line_(line) {}

    // "Internal error at <file>:<line>: " and the formatted text, within the limit (the prefix
    // is kept whole); the whole description is logged as one line.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const std::string& GetFile() const { return file_; }
    int32_t GetLine() const { return line_; }

private:
    std::string file_;
    int32_t line_;
};

// Throws an InternalError of `file` and `line` whose description is the formatted text.
[[noreturn]] void ThrowInternalError(const char* file, int32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A data file that neither the program's archive nor the package container holds.
class NoResourceError : public FatalError {};

// A failed rpm command. It carries the open temporary file with the command's captured
// standard error, positioned at its start; it has no description.
class TransactionError : public Error {
public:
    // Takes the stream; it is closed with the last copy of the error.
    explicit TransactionError(FILE* output);

    FILE* GetOutput() const { return output_.get(); }

private:
    std::shared_ptr<FILE> output_;
};

class YumError : public Error {};

// A failed request of the OAuth2 device authorization, with its HTTP status.
class OAuth2Error : public Error {
public:
    explicit OAuth2Error(int32_t http_status) : http_status_(http_status) {}
    int32_t GetHttpStatus() const { return http_status_; }

private:
    int32_t http_status_;
};

class LocalError : public Error {};
class FileError : public LocalError {};

// A decision to end the run with an exit status (0 after a cancel, 1 after "Exit").
class ExitError {
public:
    explicit ExitError(int32_t status) : status_(status) {}
    int32_t GetStatus() const { return status_; }

private:
    int32_t status_;
};
