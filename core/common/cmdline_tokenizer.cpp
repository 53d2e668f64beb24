#include "core/common/cmdline_tokenizer.h"

#include <string>
#include <vector>

#include "core/common/error.h"
#include "core/common/messages.h"

namespace Common {

namespace {

constexpr char kSourceFile[] = "core/common/cmdline_tokenizer";
constexpr uint32_t kParseMessage = 377;

[[noreturn]] void ThrowParseError(const ErrorSite& site) {
    throw Error(kCommandLineParseError, GetMessageText(kParseMessage), site);
}

enum Kind { kOrdinary = 0, kQuote = 1, kSeparator = 2, kEnd = 3 };
enum Quote { kNoQuote = 0, kSingleQuote = 1, kDoubleQuote = 2 };

struct Step {
    Kind kind;
    char16_t character;
};

// Reads the command line one character at a time, keeping the quote and escape state.
class CommandLineTokenizer {
public:
    CommandLineTokenizer(const char16_t* text, int32_t mode)
        : text_(text),
          length_(std::char_traits<char16_t>::length(text)),
          shell_(mode == kCommandLineShell) {}

    bool Empty() const { return length_ == 0; }

    // The next character; the end of the text once, then reading on throws.
    Step Get() {
        if (position_ > length_) ThrowParseError(COMMON_ERROR_SITE(kSourceFile, "Get", 96));
        if (pending_backslashes_ > 0) {
            --pending_backslashes_;
            return {kOrdinary, u'\\'};
        }
        const char16_t c = text_[position_++];
        if (c == 0) return {kEnd, 0};
        if (c == u' ' || c == u'\t') return {quote_ == kNoQuote ? kSeparator : kOrdinary, c};
        if (c == u'"') {
            if (literal_quote_) {
                literal_quote_ = false;
                return {kOrdinary, c};
            }
            return ToggleQuote(kDoubleQuote, c);
        }
        if (c == u'\'' && shell_) return ToggleQuote(kSingleQuote, c);
        if (c == u'\\') return shell_ ? ShellBackslash() : RuntimeBackslash();
        return {kOrdinary, c};
    }

private:
    Step ToggleQuote(Quote quote, char16_t c) {
        if (quote_ == kNoQuote) {
            quote_ = quote;
            return {kQuote, c};
        }
        if (quote_ == quote) {
            quote_ = kNoQuote;
            return {kQuote, c};
        }
        return {kOrdinary, c};
    }

    // Shell rules; the backslash has been read.
    Step ShellBackslash() {
        const char16_t next = text_[position_];
        if (quote_ == kNoQuote) {
            if (next == 0) ThrowParseError(COMMON_ERROR_SITE(kSourceFile, "Get", 96));
            ++position_;
            return {kOrdinary, next};
        }
        if (quote_ == kDoubleQuote && (next == u'"' || next == u'\\')) {
            ++position_;
            return {kOrdinary, next};
        }
        return {kOrdinary, u'\\'};
    }

    // C run-time rules; the first backslash of a run has been read. Before a '"', a run of k
    // backslashes gives k / 2 of them, and the quote is literal when k is odd.
    Step RuntimeBackslash() {
        if (position_ <= literal_until_) return {kOrdinary, u'\\'};
        size_t end = position_;
        while (text_[end] == u'\\') ++end;
        const size_t run = end - position_ + 1;
        if (text_[end] != u'"') {
            literal_until_ = end;
            return {kOrdinary, u'\\'};
        }
        position_ = end;
        literal_quote_ = run % 2 == 1;
        pending_backslashes_ = run / 2;
        return Get();
    }

    const char16_t* text_;
    size_t length_;
    bool shell_;
    size_t position_ = 0;
    Quote quote_ = kNoQuote;
    // C run-time rules: backslashes before this position are plain; the '"' after a run.
    size_t literal_until_ = 0;
    size_t pending_backslashes_ = 0;
    bool literal_quote_ = false;
};

// Appends the characters of a quoted section, whose opening quote has been read.
void ReadUntilQuote(CommandLineTokenizer& reader, std::u16string& token) {
    for (;;) {
        const Step step = reader.Get();
        if (step.kind == kEnd)
            ThrowParseError(COMMON_ERROR_SITE(kSourceFile, "ReadUntilQuote", 377));
        if (step.kind == kQuote) return;
        token.push_back(step.character);
    }
}

}  // namespace

std::unique_ptr<TokenEnumerator> TokenizeCommandLine(const char16_t* command_line, int32_t mode) {
    std::vector<std::u16string> tokens;
    CommandLineTokenizer reader(command_line, mode);
    if (!reader.Empty()) {
        Step step = reader.Get();
        for (;;) {
            while (step.kind == kSeparator) step = reader.Get();
            if (step.kind == kEnd) break;
            std::u16string& token = tokens.emplace_back();
            while (step.kind == kOrdinary || step.kind == kQuote) {
                if (step.kind == kOrdinary) {
                    token.push_back(step.character);
                    step = reader.Get();
                    continue;
                }
                ReadUntilQuote(reader, token);
                step = reader.Get();
                // A quote right after a closing quote is itself kept, and opens a section.
                while (step.kind == kQuote) {
                    token.push_back(step.character);
                    ReadUntilQuote(reader, token);
                    step = reader.Get();
                }
            }
        }
    }
    std::vector<const char16_t*> texts;
    texts.reserve(tokens.size());
    for (const auto& token : tokens) texts.push_back(token.c_str());
    return CreateTokenEnumerator(texts.data(), texts.data() + texts.size());
}

}  // namespace Common
