// The text XML writer. It is built around the reader's whitespace rules: spaces the reader would
// drop or collapse become character references, a space the reader restores from a line break
// is written as that line break, and text with line breaks is written as CDATA.
#include <cstdio>
#include <string>

#include "core/include/file/file.h"
#include "core/xml/binary.h"
#include "core/xml/xml.h"

namespace Common {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
constexpr char kCommentName[] = "!--";

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code point at `i`, combining a surrogate pair; `units` receives 1 or 2. A lone surrogate
// is returned as itself.
uint32_t CodePointAt(const std::u16string& text, size_t i, size_t& units) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        units = 2;
        return 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) +
               (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
    }
    units = 1;
    return c;
}

bool IsLoneSurrogate(uint32_t code_point) { return code_point >= 0xD800 && code_point <= 0xDFFF; }
bool IsNonCharacter(uint32_t code_point) { return code_point == 0xFFFE || code_point == 0xFFFF; }

void AppendUtf8(std::string& buffer, uint32_t code_point) {
    if (code_point < 0x80) {
        buffer += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        buffer += static_cast<char>(0xC0 | (code_point >> 6));
        buffer += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        buffer += static_cast<char>(0xE0 | (code_point >> 12));
        buffer += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        buffer += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        buffer += static_cast<char>(0xF0 | (code_point >> 18));
        buffer += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        buffer += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        buffer += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

void AppendReference(std::string& buffer, uint32_t code_point) {
    char reference[16];
    const int length = std::snprintf(reference, sizeof reference, "&#%u;", code_point);
    buffer.append(reference, static_cast<size_t>(length));
}

// CDATA keeps line breaks readable; it is only chosen where the reader gives back exactly the
// same characters.
bool FitsCData(const std::u16string& text) {
    bool line_feed = false;
    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        const uint32_t c = CodePointAt(text, i, units);
        if (c == '\n') {
            line_feed = true;
        } else if ((c < 0x20 && c != '\t') || IsLoneSurrogate(c) || IsNonCharacter(c)) {
            return false;
        } else if (c == ']' && text.compare(i, 3, u"]]>") == 0) {
            return false;
        }
        i += units;
    }
    return line_feed;
}

void AppendCData(std::string& buffer, const std::u16string& text) {
    buffer += "<![CDATA[";
    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        const uint32_t c = CodePointAt(text, i, units);
        if (c == '\n')
            buffer += "\r\n";
        else
            AppendUtf8(buffer, c);
        i += units;
    }
    buffer += "]]>";
}

void AppendEscaped(std::string& buffer, const std::u16string& text, bool attribute) {
    // A plain space may only follow a character that the reader keeps as it is.
    bool plain_space = true;
    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        const uint32_t c = CodePointAt(text, i, units);
        i += units;
        if (c == ' ') {
            if (!plain_space && i < text.size()) {
                buffer += ' ';
                plain_space = true;
            } else {
                buffer += "&#32;";
                plain_space = false;
            }
            continue;
        }
        plain_space = false;
        if (c < 0x21 || IsLoneSurrogate(c) || IsNonCharacter(c)) {
            AppendReference(buffer, c);
        } else if (c == '<') {
            buffer += "&lt;";
        } else if (c == '&') {
            buffer += "&amp;";
        } else if (c == '"' && attribute) {
            buffer += "&quot;";
        } else {
            AppendUtf8(buffer, c);
        }
    }
}

// A comment never holds "--" and carries no character the reader would refuse.
void AppendComment(std::string& buffer, const std::u16string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t units = 1;
        uint32_t c = CodePointAt(text, i, units);
        i += units;
        if (IsLoneSurrogate(c) || IsNonCharacter(c)) c = 0xFFFD;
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
void AppendXmlText(std::string& buffer, const std::u16string& text, bool attribute) {
    if (text.empty()) return;
    if (!attribute && FitsCData(text))
        AppendCData(buffer, text);
    else
        AppendEscaped(buffer, text, attribute);
}

void Flush(o_file& output, std::string& buffer) {
    if (buffer.empty()) return;
    ::Write(output, buffer.data(), buffer.size());
    buffer.clear();
}

void AppendTabs(std::string& buffer, int32_t count) {
    if (count > 0) buffer.append(static_cast<size_t>(count), '\t');
}

const std::u16string& Piece(const XmlTag& element, size_t index) {
    static const std::u16string kEmpty;
    return index < element.Text.size() ? element.Text[index] : kEmpty;
}

// `buffer` is empty on entry and on return: it collects one element's text between the writes
// that hand it to the file before each child and at the end of the element.
void WriteXmlElement(const XmlTag& element, o_file& output, int32_t depth, std::string& buffer) {
    buffer += '<';
    buffer += element.Name;
    if (element.Name == kCommentName) {
        buffer += ' ';
        AppendComment(buffer, Piece(element, 0));
        buffer += " -->";
        Flush(output, buffer);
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
        Flush(output, buffer);
        return;
    }

    buffer += '>';
    enum Step { kText, kLineBreak, kChild, kEnd };
    std::u16string piece;
    for (size_t i = 0; i <= count; ++i) {
        const bool child_follows = i < count;
        piece = Piece(element, i);
        bool line_break = indented;
        Step step = kText;
        if (child_follows) {
            if (piece.empty()) {
                step = indented ? kLineBreak : kChild;
            } else if (piece.back() == u' ') {
                // The line break before the child reads back as this space.
                piece.pop_back();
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
                piece.erase(0, 1);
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
            Flush(output, buffer);
            WriteXmlElement(*element.Children[i], output, child_depth, buffer);
        }
    }
    AppendTabs(buffer, depth);
    buffer += "</";
    buffer += element.Name;
    buffer += '>';
    Flush(output, buffer);
}

}  // namespace

void SaveXml(const XmlTag* root, o_file& output, uint32_t flags) {
    if (root == nullptr) return;
    if (flags & XML_SAVE_BINARY) {
        WriteBinaryXml(*root, output);
    } else {
        if (flags & XML_SAVE_BOM) ::Write(output, kByteOrderMark, sizeof kByteOrderMark - 1);
        if (!(flags & XML_SAVE_NO_DECLARATION))
            ::Write(output, kDeclaration, sizeof kDeclaration - 1);
        std::string buffer;
        WriteXmlElement(*root, output, (flags & XML_SAVE_INDENT) ? 0 : -1, buffer);
        ::Write(output, "\r\n", 2);
    }
    output.Flush();
}

}  // namespace Common
