/*
 * Turns UTF-8 XML text from a sequential file into tokens, one for each call of Next. A state
 * remembers which construct the cursor stands in and picks the scanner, which looks ahead in the
 * buffer, advances the cursor, may switch the state, and returns a token or kSkipped, upon which
 * Next scans on. Names and decoded UTF-16 text are left in name_ and text_ for the consumer, while
 * space_ carries collapsed whitespace from one call to the next. Fill discards what lies before
 * start_ and shifts the offsets, so code that may refill keeps positions relative to cursor_ and
 * fetches buffer pointers afterwards.
 */
#include "core/xml/xml_lexer.h"

#include <cstring>

#include "core/include/file/file.h"
#include "enterprise/common/strings/code_point.h"

namespace Common {

namespace {

// Reads ask for this much once the signature test is over; while it is open they ask for at
// most 4 bytes, so that a binary document continues right behind its signature.
constexpr size_t kBlockSize = 32768;
constexpr size_t kSignatureReadSize = 4;

// Membership table indexed by an unsigned byte value, filled at compile time, so that scanning a
// run costs one lookup per byte.
struct ByteClass {
    bool member[256];
    constexpr const bool* data() const { return member; }
};

// The run classes leave out the bytes a scanner must look at itself, such as '&', '<' or the
// closing quote. The zero byte is in no class, so every run stops at the end mark that Fill
// appends.
enum ClassKind {
    kWhitespaceClass,
    kNameStartClass,
    kNameClass,
    kContentRunClass,
    kDoubleRunClass,
    kSingleRunClass,
    kCDataRunClass,
    kDecimalClass,
    kHexClass,
    kCommentBodyClass,
    kInstructionBodyClass,
    kDocTypeBodyClass,
};

constexpr bool IsWhitespaceByte(unsigned c) {
    return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20;
}
// Names are ASCII: a byte of 0x80 or above neither starts nor continues one.
constexpr bool IsNameStartByte(unsigned c) {
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool IsDecimalByte(unsigned c) { return c >= '0' && c <= '9'; }
// Bytes that may stand in a comment, instruction or document type: no control bytes.
constexpr bool IsMarkupBodyByte(unsigned c) { return c >= 0x20 || IsWhitespaceByte(c); }

constexpr bool InClass(ClassKind kind, unsigned c) {
    switch (kind) {
        case kWhitespaceClass:
            return IsWhitespaceByte(c);
        case kNameStartClass:
            return IsNameStartByte(c);
        case kNameClass:
            return IsNameStartByte(c) || IsDecimalByte(c) || c == '-' || c == '.';
        case kContentRunClass:
            return c > 0x20 && c != '&' && c != '<';
        case kDoubleRunClass:
            return c > 0x20 && c != '&' && c != '<' && c != '"';
        case kSingleRunClass:
            return c > 0x20 && c != '&' && c != '<' && c != '\'';
        // Spaces stay in the run because nothing is collapsed in a CDATA section; tab, line feed
        // and carriage return are handled singly by ScanCData.
        case kCDataRunClass:
            return c >= 0x20 && c != ']';
        case kDecimalClass:
            return IsDecimalByte(c);
        case kHexClass:
            return IsDecimalByte(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        case kCommentBodyClass:
            return IsMarkupBodyByte(c) && c != '-';
        case kInstructionBodyClass:
            return IsMarkupBodyByte(c) && c != '?';
        case kDocTypeBodyClass:
            return IsMarkupBodyByte(c) && c != '>' && c != '[';
    }
    return false;
}

constexpr ByteClass MakeClass(ClassKind kind) {
    ByteClass table{};
    for (unsigned c = 0; c < 256; ++c) table.member[c] = InClass(kind, c);
    return table;
}

constexpr ByteClass kWhitespace = MakeClass(kWhitespaceClass);
constexpr ByteClass kNameStart = MakeClass(kNameStartClass);
constexpr ByteClass kName = MakeClass(kNameClass);
constexpr ByteClass kContentRun = MakeClass(kContentRunClass);
constexpr ByteClass kDoubleRun = MakeClass(kDoubleRunClass);
constexpr ByteClass kSingleRun = MakeClass(kSingleRunClass);
constexpr ByteClass kCDataRun = MakeClass(kCDataRunClass);
constexpr ByteClass kDecimal = MakeClass(kDecimalClass);
constexpr ByteClass kHex = MakeClass(kHexClass);
constexpr ByteClass kCommentBody = MakeClass(kCommentBodyClass);
constexpr ByteClass kInstructionBody = MakeClass(kInstructionBodyClass);
constexpr ByteClass kDocTypeBody = MakeClass(kDocTypeBodyClass);

// Decodes one UTF-8 sequence of at least two bytes (RFC 3629, without U+FFFE and U+FFFF):
// overlong forms, encoded surrogates and values above U+10FFFF are invalid. Returns its length,
// or 0 when it is invalid; `end` limits the bytes that may be taken.
size_t DecodeSequence(const unsigned char* at, const unsigned char* end, uint32_t& code_point) {
    const size_t length = Utf8SequenceLength(at[0]);
    if (length < 2 || static_cast<size_t>(end - at) < length) return 0;
    for (size_t k = 1; k < length; ++k)
        if (!IsUtf8Continuation(at[k])) return 0;
    const uint32_t value = DecodeUtf8Bits(at, length);
    // Measuring the value again exposes overlong forms: 0xC0 0xAF carries the bits of 0x2F, which
    // needs one byte rather than two.
    if (Utf8Length(value) != length || IsSurrogate(value) || value > kMaxCodePoint) return 0;
    if (value == 0xFFFE || value == 0xFFFF) return 0;
    code_point = value;
    return length;
}

}  // namespace

// token_ starts as kError, so this first call does not take the early return for an ended input.
XmlLexer::XmlLexer(si_file& input) : input_(input) { Next(); }

// A longer text arrives as several kText tokens, which the consumer has to join because text_ is
// cleared for each. For "<a> x  y </a>" the calls give kStartTag, kTagClose, "x", " y", kEndTag
// and kTagClose.
XmlLexer::Token XmlLexer::Next() {
    if (token_ == kEndOfInput) return token_;
    text_.clear();
    Token token = kSkipped;
    while (token == kSkipped) {
        MarkStart();
        switch (state_) {
            case kStartState:
                token = ScanStart();
                break;
            case kContentState:
                token = ScanContent();
                break;
            case kTagState:
                token = ScanTag();
                break;
            case kDoubleValueState:
                token = ScanValue('"');
                break;
            case kSingleValueState:
                token = ScanValue('\'');
                break;
            case kCommentState:
                token = SkipUntil(kCommentBody.data(), "-->", 3);
                break;
            case kInstructionState:
                token = SkipUntil(kInstructionBody.data(), "?>", 2);
                break;
            case kDocTypeState:
                token = SkipDocType();
                break;
            case kCDataState:
                token = ScanCData();
                break;
        }
    }
    token_ = token;
    return token_;
}

int32_t XmlLexer::line() {
    CountPosition();
    return line_;
}

int32_t XmlLexer::column() {
    CountPosition();
    return column_;
}

// Moves the position from counted_ up to start_, so each byte is counted once. Columns count
// bytes, not characters.
void XmlLexer::CountPosition() {
    const unsigned char* bytes = buffer_.get();
    for (; counted_ < start_; ++counted_) {
        const unsigned char c = bytes[counted_];
        if (c == '\t') {
            // A tab goes on to the next multiple of 8: column 3 becomes 7 + 1 = 8, and column 8
            // becomes 15 + 1 = 16.
            column_ = (column_ | 7) + 1;
        } else if (c == '\n') {
            ++line_;
            column_ = 0;
        } else {
            ++column_;
        }
    }
}

size_t XmlLexer::Need(size_t count) {
    while (size_ - cursor_ < count && !end_) Fill();
    return size_ - cursor_;
}

// Does one read and appends its bytes. Callers test end_ first, since another empty read would
// append a second end mark.
void XmlLexer::Fill() {
    // The bytes before the token start are no longer needed.
    if (start_ > 0) {
        // Line breaks must be counted before the move overwrites them; counted_ then equals
        // start_, and both become 0.
        CountPosition();
        std::memmove(buffer_.get(), buffer_.get() + start_, size_ - start_);
        size_ -= start_;
        cursor_ -= start_;
        counted_ = 0;
        start_ = 0;
    }
    const size_t available = size_ - cursor_;
    size_t wanted = kBlockSize;
    if (state_ == kStartState)
        wanted = available < kSignatureReadSize ? kSignatureReadSize - available : 1;
    // The extra byte leaves room for the end mark. With 4 bytes still held from the signature
    // test, 4 + 32768 + 1 exceeds the first capacity of 32769, so it doubles to 65538.
    if (capacity_ < size_ + wanted + 1) {
        size_t capacity = capacity_ == 0 ? kBlockSize + 1 : capacity_ * 2;
        while (capacity < size_ + wanted + 1) capacity *= 2;
        std::unique_ptr<unsigned char[]> grown(new unsigned char[capacity]);
        if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    // Short counts are normal here: the end of the data is found by a read that gives nothing.
    uint64_t read = 0;
    input_.Read(buffer_.get() + size_, wanted, read);
    if (read > wanted) read = wanted;
    if (read == 0) {
        end_ = true;
        buffer_[size_++] = 0;  // stands for the end of the input
        return;
    }
    size_ += static_cast<size_t>(read);
}

bool XmlLexer::Matches(const char* literal, size_t length) {
    return Need(length) >= length && std::memcmp(buffer_.get() + cursor_, literal, length) == 0;
}

// The token start stays where it is, so the whole run remains buffered for decoding even when it
// spans several blocks.
size_t XmlLexer::RunLength(size_t offset, const bool* in_run) {
    size_t at = cursor_ + offset;
    for (;;) {
        const unsigned char* bytes = buffer_.get();
        while (at < size_ && in_run[bytes[at]]) ++at;
        if (at < size_ || end_) return at - cursor_ - offset;
        // Fill may shift the buffered bytes and cursor_ together; only the distance between them
        // stays valid.
        const size_t relative = at - cursor_;
        Fill();
        at = cursor_ + relative;
    }
}

// Unlike RunLength this gives up the bytes passed: marking the start before Fill lets them be
// dropped, so long whitespace or comments do not enlarge the buffer.
void XmlLexer::SkipRun(const bool* in_run) {
    for (;;) {
        const unsigned char* bytes = buffer_.get();
        while (cursor_ < size_ && in_run[bytes[cursor_]]) ++cursor_;
        MarkStart();
        if (cursor_ < size_ || end_) return;
        Fill();
    }
}

size_t XmlLexer::ScanName(size_t offset) {
    if (!kNameStart.member[At(offset)]) return 0;
    const size_t length = 1 + RunLength(offset + 1, kName.data());
    name_.assign(reinterpret_cast<const char*>(buffer_.get() + cursor_ + offset), length);
    return length;
}

// Whitespace between words becomes one space in front of the text that follows it. kNone then lets
// later whitespace become pending again.
void XmlLexer::BeginText() {
    if (space_ == kPending) text_ += u' ';
    space_ = kNone;
}

XmlLexer::Token XmlLexer::TextToken(char16_t character) {
    BeginText();
    text_ += character;
    return kText;
}

// A sequence is not cut at the end of a text run, because those classes hold all bytes from 0x80
// up and RunLength refills as needed.
bool XmlLexer::DecodeRun(size_t length) {
    const unsigned char* at = buffer_.get() + cursor_;
    const unsigned char* const end = at + length;
    const size_t base = text_.size();
    text_.resize(base + length);  // never more units than bytes
    char16_t* out = &text_[base];
    while (at < end) {
        const unsigned char c = *at;
        if (c < 0x80) {
            if (c < 0x20 && !IsWhitespaceByte(c)) break;
            *out++ = c;
            ++at;
            continue;
        }
        uint32_t code_point = 0;
        const size_t used = DecodeSequence(at, end, code_point);
        if (used == 0) break;
        out = PutUtf16(out, code_point);
        at += used;
    }
    text_.resize(static_cast<size_t>(out - text_.data()));
    if (at < end) {
        cursor_ = static_cast<size_t>(at - buffer_.get());
        MarkStart();
        return false;
    }
    cursor_ += length;
    return true;
}

XmlLexer::Token XmlLexer::TextRun(const bool* in_run) {
    const size_t length = RunLength(0, in_run);
    BeginText();
    return DecodeRun(length) ? kText : kError;
}

// Takes the five predefined entities and numeric references; another name is an error. A space
// given by number, as in "&#32;", goes straight into the text and is not collapsed.
XmlLexer::Token XmlLexer::CharacterReference() {
    static const struct {
        const char* text;
        size_t length;
        char16_t character;
    } kEntities[] = {{"&lt;", 4, u'<'},
                     {"&gt;", 4, u'>'},
                     {"&amp;", 5, u'&'},
                     {"&quot;", 6, u'"'},
                     {"&apos;", 6, u'\''}};
    if (At(1) != '#') {
        for (const auto& entity : kEntities) {
            if (Matches(entity.text, entity.length)) {
                cursor_ += entity.length;
                return TextToken(entity.character);
            }
        }
        return kError;
    }
    const bool hex = At(2) == 'x';
    const size_t first = hex ? 3 : 2;
    const size_t digits = RunLength(first, hex ? kHex.data() : kDecimal.data());
    if (digits == 0 || At(first + digits) != ';') return kError;
    uint32_t code_point = 0;
    for (size_t i = 0; i < digits; ++i) {
        const unsigned char c = buffer_[cursor_ + first + i];
        const uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        code_point = code_point * (hex ? 16 : 10) + digit;
        // Checking after each digit keeps the next step within 32 bits, however many digits
        // follow: 0x10FFFF * 16 + 15 still fits.
        if (code_point > kMaxCodePoint) return kError;
    }
    // For "&#x41;" this is 3 + 2 + 1 = 6 bytes, and the code point is 4 * 16 + 1 = 65.
    cursor_ += first + digits + 1;
    BeginText();
    char16_t units[2];
    text_.append(units, static_cast<size_t>(PutUtf16(units, code_point) - units));
    return kText;
}

// Fill limits its reads only in kStartState, so the state may change only after both signature
// tests.
XmlLexer::Token XmlLexer::ScanStart() {
    if (Matches("BXML", 4)) {
        cursor_ += 4;
        return kBinary;
    }
    if (Matches("\xEF\xBB\xBF", 3)) cursor_ += 3;
    state_ = kContentState;
    return kSkipped;
}

// In preserve mode the run is text as it stands; decoding it cannot fail, as the class holds four
// ASCII bytes. Otherwise a space becomes pending only in state kNone, so whitespace at the start
// of content (kSuppressed) leaves no trace.
XmlLexer::Token XmlLexer::SkipWhitespace() {
    if (preserve_) {
        const size_t length = RunLength(0, kWhitespace.data());
        BeginText();
        DecodeRun(length);
        return kText;
    }
    SkipRun(kWhitespace.data());
    if (space_ == kNone) space_ = kPending;
    return kSkipped;
}

XmlLexer::Token XmlLexer::ScanContent() {
    const unsigned char c = At(0);
    if (kWhitespace.member[c]) return SkipWhitespace();
    if (c == '&') return CharacterReference();
    if (c == '<') return ScanMarkup();
    if (c > 0x20) return TextRun(kContentRun.data());
    // A zero byte inside the data is an error; AtEndMark accepts just the one that Fill appended.
    return AtEndMark() ? kEndOfInput : kError;
}

XmlLexer::Token XmlLexer::ScanMarkup() {
    const unsigned char next = At(1);
    if (next == '!') {
        if (Matches("<!--", 4)) {
            cursor_ += 4;
            state_ = kCommentState;
            return kSkipped;
        }
        if (Matches("<!DOCTYPE", 9) && kWhitespace.member[At(9)]) {
            cursor_ += 10;
            state_ = kDocTypeState;
            return kSkipped;
        }
        if (Matches("<![CDATA[", 9)) {
            // A pending space comes first; the section is read by the next request.
            if (space_ == kPending) {
                BeginText();
                return kText;
            }
            cursor_ += 9;
            state_ = kCDataState;
            space_ = kNone;
            return kSkipped;
        }
        return kError;
    }
    if (next == '/') {
        const size_t length = ScanName(2);
        if (length == 0) return kError;
        cursor_ += 2 + length;
        state_ = kTagState;
        // A space pending before the end tag is dropped, while whitespace behind the element may
        // count again.
        space_ = kNone;
        return kEndTag;
    }
    if (next == '?') {
        cursor_ += 2;
        state_ = kInstructionState;
        return kSkipped;
    }
    if (kNameStart.member[next]) {
        // The space belongs to the parent's text before the child, so it goes out first. The
        // cursor stays put, and the next call finds kNone and reads the tag.
        if (space_ == kPending) {
            BeginText();
            return kText;
        }
        cursor_ += 1 + ScanName(1);
        state_ = kTagState;
        // Whitespace right behind the start tag is to be dropped; ScanTag leaves this setting in
        // place at '>'.
        space_ = kSuppressed;
        return kStartTag;
    }
    return kError;
}

XmlLexer::Token XmlLexer::ScanTag() {
    const unsigned char c = At(0);
    if (kWhitespace.member[c]) {
        SkipRun(kWhitespace.data());
        return kSkipped;
    }
    if (c == '/') {
        if (At(1) != '>') return kError;
        cursor_ += 2;
        state_ = kContentState;
        space_ = kNone;
        return kEmptyClose;
    }
    if (c == '>') {
        cursor_ += 1;
        state_ = kContentState;
        return kTagClose;
    }
    if (c == '=') {
        const size_t blanks = RunLength(1, kWhitespace.data());
        const unsigned char quote = At(1 + blanks);
        if (quote != '"' && quote != '\'') return kError;
        cursor_ += 2 + blanks;
        state_ = quote == '"' ? kDoubleValueState : kSingleValueState;
        space_ = kSuppressed;
        return kValueStart;
    }
    if (kNameStart.member[c]) {
        cursor_ += ScanName(0);
        return kAttribute;
    }
    return AtEndMark() ? kEndOfInput : kError;
}

// Whitespace in a value is collapsed, also in preserve mode, and dropped at both ends: " a  b "
// gives "a" and " b". The closing quote gives no token, so an empty value shows as kValueStart
// followed directly by the next token of the tag.
XmlLexer::Token XmlLexer::ScanValue(unsigned char quote) {
    const unsigned char c = At(0);
    if (kWhitespace.member[c]) {
        SkipRun(kWhitespace.data());
        if (space_ == kNone) space_ = kPending;
        return kSkipped;
    }
    if (c == quote) {
        cursor_ += 1;
        state_ = kTagState;
        space_ = kSuppressed;
        return kSkipped;
    }
    if (c == '&') return CharacterReference();
    if (c > 0x20 && c != '<') return TextRun(quote == '"' ? kDoubleRun.data() : kSingleRun.data());
    return AtEndMark() ? kEndOfInput : kError;
}

XmlLexer::Token XmlLexer::ScanCData() {
    const unsigned char c = At(0);
    if (c == '\t' || c == '\n') {
        cursor_ += 1;
        return TextToken(c);
    }
    // Dropping the carriage return turns CR LF into LF.
    if (c == '\r') {
        cursor_ += 1;
        return kSkipped;
    }
    if (c == ']') {
        if (Matches("]]>", 3)) {
            cursor_ += 3;
            state_ = kContentState;
            // Even an empty section gives a kText token, with empty text; space_ is kNone here, so
            // no space is added.
            BeginText();
            return kText;
        }
        // Only one bracket is taken, as the terminator may begin at the next one: "]]]>" gives "]"
        // and then the end of the section.
        cursor_ += 1;
        return TextToken(u']');
    }
    if (c >= 0x20) return TextRun(kCDataRun.data());
    return AtEndMark() ? kEndOfInput : kError;
}

// Steps on by one byte when the terminator does not match: in "--->" the first try sees "---", the
// second "-->". Input that ends inside the body gives kEndOfInput rather than kError, so the
// consumer has to notice the incomplete document.
XmlLexer::Token XmlLexer::SkipUntil(const bool* body, const char* terminator, size_t length) {
    for (;;) {
        SkipRun(body);
        if (At(0) != static_cast<unsigned char>(terminator[0])) break;
        if (Matches(terminator, length)) {
            cursor_ += length;
            state_ = kContentState;
            return kSkipped;
        }
        cursor_ += 1;
    }
    return AtEndMark() ? kEndOfInput : kError;
}

XmlLexer::Token XmlLexer::SkipDocType() {
    SkipRun(kDocTypeBody.data());
    if (At(0) == '>') {
        cursor_ += 1;
        state_ = kContentState;
        return kSkipped;
    }
    // '[' opens an internal subset, which is not supported.
    return AtEndMark() ? kEndOfInput : kError;
}

}  // namespace Common
