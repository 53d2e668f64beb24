// The text XML writer. It is built around the reader's whitespace rules: spaces the reader would
// drop or collapse become character references, a space the reader restores from a line break
// is written as that line break, and text with line breaks is written as CDATA.
#include <string>
#include <string_view>

#include "core/include/file/file.h"
#include "core/xml/binary.h"
#include "core/xml/xml.h"
#include "enterprise/common/strings/code_point.h"

namespace Common {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
constexpr std::string_view kCommentName = "!--";

// The code point at `i`, combining a surrogate pair; `units` receives 1 or 2. A lone surrogate
// is returned as itself.
uint32_t CodePointAt(std::u16string_view text, size_t i, size_t& units) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        units = 2;
        return CombineSurrogates(c, text[i + 1]);
    }
    units = 1;
    return c;
}

bool IsNonCharacter(uint32_t code_point) { return code_point == 0xFFFE || code_point == 0xFFFF; }

void AppendUtf8(std::string& buffer, uint32_t code_point) {
    char bytes[4];
    buffer.append(bytes, static_cast<size_t>(PutUtf8(bytes, code_point) - bytes));
}

// "&#<decimal>;", the form of every character reference the writer makes.
char* PutReference(char* out, uint32_t code_point) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + code_point % 10);
        code_point /= 10;
    } while (code_point != 0);
    *out++ = '&';
    *out++ = '#';
    while (count > 0) *out++ = digits[--count];
    *out++ = ';';
    return out;
}

// Gathers the bytes of one text in a small array and hands them to the buffer in blocks, so
// that the per-character work is a store.
class TextSink {
public:
    explicit TextSink(std::string& buffer) : buffer_(buffer) {}
    ~TextSink() { Drain(); }
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    // Room for the longest form of one character ("&#1114111;", "&quot;", CR LF).
    char* Room() {
        if (at_ > chunk_ + sizeof chunk_ - kLongestForm) Drain();
        return at_;
    }
    void Done(char* end) { at_ = end; }
    void Put(char c) { *Room() = c, ++at_; }

private:
    static constexpr size_t kLongestForm = 16;
    void Drain() {
        buffer_.append(chunk_, static_cast<size_t>(at_ - chunk_));
        at_ = chunk_;
    }

    std::string& buffer_;
    char chunk_[2048];
    char* at_ = chunk_;
};

// CDATA keeps line breaks readable; it is only chosen where the reader gives back exactly the
// same characters.
bool FitsCData(std::u16string_view text) {
    if (text.find(u'\n') == std::u16string_view::npos) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x20) {
            if (c != '\t' && c != '\n') return false;
        } else if (c == ']') {
            if (text.substr(i, 3) == u"]]>") return false;
        } else if (IsHighSurrogate(c)) {
            if (i + 1 == text.size() || !IsLowSurrogate(text[i + 1])) return false;
            ++i;
        } else if (IsLowSurrogate(c) || IsNonCharacter(c)) {
            return false;
        }
    }
    return true;
}

void AppendCData(std::string& buffer, std::u16string_view text) {
    buffer += "<![CDATA[";
    {
        TextSink sink(buffer);
        for (size_t i = 0; i < text.size();) {
            size_t units = 1;
            const uint32_t c = CodePointAt(text, i, units);
            i += units;
            char* out = sink.Room();
            if (c == '\n') {
                *out++ = '\r';
                *out++ = '\n';
            } else {
                out = PutUtf8(out, c);
            }
            sink.Done(out);
        }
    }
    buffer += "]]>";
}

// Content may not hold "]]>" outside a CDATA section; attribute values may.
bool EndsCDataMark(std::u16string_view text, size_t i, bool attribute) {
    return !attribute && i >= 2 && text[i - 1] == ']' && text[i - 2] == ']';
}

void AppendEscaped(std::string& buffer, std::u16string_view text, bool attribute) {
    TextSink sink(buffer);
    // A plain space may only follow a character that the reader keeps as it is.
    bool plain_space = true;
    for (size_t i = 0; i < text.size();) {
        const char16_t unit = text[i];
        if (unit > 0x20 && unit < 0x7F && unit != '<' && unit != '&' &&
            (unit != '"' || !attribute) && (unit != '>' || !EndsCDataMark(text, i, attribute))) {
            sink.Put(static_cast<char>(unit));
            plain_space = false;
            ++i;
            continue;
        }
        size_t units = 1;
        const uint32_t c = CodePointAt(text, i, units);
        i += units;
        char* out = sink.Room();
        if (c == ' ') {
            if (!plain_space && i < text.size()) {
                *out++ = ' ';
                plain_space = true;
            } else {
                out = PutReference(out, c);
                plain_space = false;
            }
            sink.Done(out);
            continue;
        }
        plain_space = false;
        const char* entity = nullptr;
        if (c < 0x21 || IsSurrogate(c) || IsNonCharacter(c)) {
            out = PutReference(out, c);
        } else if (c == '<') {
            entity = "&lt;";
        } else if (c == '&') {
            entity = "&amp;";
        } else if (c == '"') {  // only in attribute mode here
            entity = "&quot;";
        } else if (c == '>') {  // only where it would close "]]>"
            entity = "&gt;";
        } else {
            out = PutUtf8(out, c);
        }
        if (entity != nullptr)
            while (*entity != 0) *out++ = *entity++;
        sink.Done(out);
    }
}

// A comment never holds "--" and carries no character the reader would refuse.
void AppendComment(std::string& buffer, std::u16string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        uint32_t c = CodePointAt(text, i, units);
        i += units;
        if (IsSurrogate(c) || IsNonCharacter(c)) c = kReplacementCharacter;
        if (c == '\n') {
            buffer += "\r\n";
        } else if (c == '-' && !buffer.empty() && buffer.back() == '-') {
            buffer += "\xE2\x80\x8B-";  // U+200B ZERO WIDTH SPACE
        } else {
            AppendUtf8(buffer, c);
        }
    }
}

// The escaped or CDATA form of a text (attribute values are always escaped).
void AppendXmlText(std::string& buffer, std::u16string_view text, bool attribute) {
    if (text.empty()) return;
    if (!attribute && FitsCData(text))
        AppendCData(buffer, text);
    else
        AppendEscaped(buffer, text, attribute);
}

// The document is handed to the file in blocks of about this size rather than element by
// element: a real file takes a system call per write. A short write still sets the file's
// sticky error (the file then ignores the rest), so the result is the same either way.
constexpr size_t kWriteBlock = 64 * 1024;

void Flush(o_file& output, std::string& buffer) {
    if (buffer.empty()) return;
    ::Write(output, buffer.data(), buffer.size());
    buffer.clear();
}

// Writes the buffer once a block has gathered.
void FlushFull(o_file& output, std::string& buffer) {
    if (buffer.size() >= kWriteBlock) Flush(output, buffer);
}

void AppendTabs(std::string& buffer, int32_t count) {
    if (count > 0) buffer.append(static_cast<size_t>(count), '\t');
}

const std::u16string& Piece(const XmlTag& element, size_t index) {
    static const std::u16string kEmpty;
    return index < element.Text.size() ? element.Text[index] : kEmpty;
}

// `buffer` collects the text in document order; it is handed to the file, once it holds a
// block, before each child and at the end of each element.
void WriteXmlElement(const XmlTag& element, o_file& output, int32_t depth, std::string& buffer) {
    buffer += '<';
    buffer += element.Name;
    if (element.Name == kCommentName) {
        buffer += ' ';
        AppendComment(buffer, Piece(element, 0));
        buffer += " -->";
        FlushFull(output, buffer);
        return;
    }
    for (const auto& attribute : element.Attributes) {
        buffer += ' ';
        buffer += attribute.first;
        buffer += "=\"";
        AppendXmlText(buffer, attribute.second, true);
        buffer += '"';
    }

    const bool indented = depth >= 0;
    const int32_t tabs = depth + 1;  // 0 in the compact form
    const int32_t child_depth = indented ? depth + 1 : -1;
    const size_t count = element.Children.size();
    if (depth != 0 && count == 0) {
        const std::u16string& piece = Piece(element, 0);
        if (!piece.empty()) {
            buffer += '>';
            AppendXmlText(buffer, piece, false);
            buffer += "</";
            buffer += element.Name;
            buffer += '>';
        } else {
            buffer += indented ? " />" : "/>";
        }
        FlushFull(output, buffer);
        return;
    }

    buffer += '>';
    enum Step { kText, kLineBreak, kChild, kEnd };
    for (size_t i = 0; i <= count; ++i) {
        const bool child_follows = i < count;
        std::u16string_view piece = Piece(element, i);
        bool line_break = indented;
        Step step = kText;
        if (child_follows) {
            if (piece.empty()) {
                step = indented ? kLineBreak : kChild;
            } else if (piece.back() == u' ') {
                // The line break before the child reads back as this space.
                piece.remove_suffix(1);
                if (piece.empty())
                    step = kLineBreak;
                else
                    line_break = true;
            }
        } else if (piece.empty()) {
            step = indented ? kLineBreak : kEnd;
        }
        if (step == kText) {
            if (i > 0 && piece.size() >= 2 && piece.front() == u' ') {
                // So does the line break after the previous child.
                piece.remove_prefix(1);
                buffer += "\r\n";
                AppendTabs(buffer, tabs);
            } else if (indented) {
                buffer += "\r\n";
                AppendTabs(buffer, tabs);
            }
            AppendXmlText(buffer, piece, false);
            step = line_break ? kLineBreak : (child_follows ? kChild : kEnd);
        }
        if (step == kLineBreak) {
            buffer += "\r\n";
            if (child_follows) {
                AppendTabs(buffer, tabs);
                step = kChild;
            } else {
                step = kEnd;
            }
        }
        if (step == kChild) {
            FlushFull(output, buffer);
            WriteXmlElement(*element.Children[i], output, child_depth, buffer);
        }
    }
    AppendTabs(buffer, depth);
    buffer += "</";
    buffer += element.Name;
    buffer += '>';
    FlushFull(output, buffer);
}

}  // namespace

void SaveXml(const XmlTag* root, o_file& output, uint32_t flags) {
    if (root == nullptr) return;
    if (flags & XML_SAVE_BINARY) {
        WriteBinaryXml(*root, output);
    } else {
        std::string buffer;
        buffer.reserve(kWriteBlock + kWriteBlock / 4);
        if (flags & XML_SAVE_BOM) buffer += kByteOrderMark;
        if (!(flags & XML_SAVE_NO_DECLARATION)) buffer += kDeclaration;
        WriteXmlElement(*root, output, (flags & XML_SAVE_INDENT) ? 0 : -1, buffer);
        buffer += "\r\n";
        Flush(output, buffer);
    }
    output.Flush();
}

}  // namespace Common
