// XmlLexer: the tokenizer of the text XML reader. It reads UTF-8 from a sequential file in blocks
// and keeps only the bytes from the start of the token being read, so its memory stays at one
// block plus the longest token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class si_file;

namespace Common {

class XmlLexer {
public:
    enum Token : int {
        kEndOfInput,
        kError,
        kStartTag,    // "<" and a name
        kTagClose,    // ">"
        kEmptyClose,  // "/>"
        kEndTag,      // "</" and a name
        kAttribute,   // a name inside a tag
        kValueStart,  // "=", optional whitespace and an opening quote
        kText,        // character data
        kBinary,      // "BXML" at the very start
    };

    // Reads the first token.
    explicit XmlLexer(si_file& input);
    XmlLexer(const XmlLexer&) = delete;
    XmlLexer& operator=(const XmlLexer&) = delete;

    // Reads the next token; once the input has ended it stays at kEndOfInput.
    Token Next();

    Token token() const { return token_; }
    const std::string& name() const { return name_; }
    const std::u16string& text() const { return text_; }
    // While set, whitespace in content is kept byte for byte (xml:space="preserve").
    void SetPreserve(bool preserve) { preserve_ = preserve; }

    // The position of the first byte of the last token: line from 1, column from 0.
    int32_t line();
    int32_t column();

private:
    enum State {
        kStartState,
        kContentState,
        kTagState,
        kDoubleValueState,
        kSingleValueState,
        kCommentState,
        kInstructionState,
        kDocTypeState,
        kCDataState,
    };
    enum Space { kNone, kPending, kSuppressed };
    // A construct that was consumed without giving a token (whitespace, markup to skip).
    static constexpr Token kSkipped = static_cast<Token>(-1);

    Token ScanStart();
    Token ScanContent();
    Token ScanMarkup();
    Token ScanTag();
    Token ScanValue(unsigned char quote);
    Token ScanCData();
    // Skips a comment or instruction body (bytes of class `body`) and its terminator, whose
    // first byte is not in the class.
    Token SkipUntil(const bool* body, const char* terminator, size_t length);
    Token SkipDocType();
    Token SkipWhitespace();
    Token CharacterReference();
    // A run of bytes of one class (see the tables in the source), decoded into the text.
    Token TextRun(const bool* in_run);
    Token TextToken(char16_t character);

    // Bytes available past the cursor after trying to have `count` of them.
    size_t Need(size_t count);
    void Fill();
    unsigned char At(size_t offset) {
        return Need(offset + 1) > offset ? buffer_[cursor_ + offset] : 0;
    }
    bool AtEndMark() { return At(0) == 0 && end_ && cursor_ + 1 == size_; }
    bool Matches(const char* literal, size_t length);
    // Length of the run of bytes of class `in_run` from cursor + offset.
    size_t RunLength(size_t offset, const bool* in_run);
    // Skips bytes of class `in_run`, moving the token start along.
    void SkipRun(const bool* in_run);
    // A name at cursor + offset into name_; the length, or 0 when no name starts there.
    size_t ScanName(size_t offset);
    // Decodes `length` bytes at the cursor; at invalid UTF-8 the token start moves to the
    // offending sequence and false is returned.
    bool DecodeRun(size_t length);
    // Every text token begins by taking a pending space.
    void BeginText();
    void MarkStart() { start_ = cursor_; }
    void CountPosition();

    si_file& input_;
    State state_ = kStartState;
    Space space_ = kSuppressed;
    bool end_ = false;
    bool preserve_ = false;
    Token token_ = kError;

    std::unique_ptr<unsigned char[]> buffer_;
    size_t capacity_ = 0;
    size_t size_ = 0;
    size_t start_ = 0;  // the token start
    size_t cursor_ = 0;
    size_t counted_ = 0;  // line_ and column_ describe this offset (never past start_)
    int32_t line_ = 1;
    int32_t column_ = 0;

    std::string name_;
    std::u16string text_;
};

}  // namespace Common
