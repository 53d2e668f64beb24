#include "enterprise/common/strings/utf8.h"

#include "core/common/error.h"
#include "core/common/messages.h"

namespace Common {

namespace {

constexpr char kSourceFile[] = "enterprise/common/strings/utf8";
constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The number of units (bytes) to convert: up to the length or the first zero.
template <typename Unit>
size_t Extent(const Unit* text, size_t length) {
    if (text == nullptr) return 0;
    size_t n = 0;
    while (n < length && text[n] != 0) ++n;
    return n;
}

}  // namespace

bool Utf16ToUtf8(std::string& out, const char16_t* text, size_t length) {
    out.clear();
    const size_t n = Extent(text, length);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
            const uint32_t u = 0x10000 + (((c & 0x3FF) << 10) | (text[i + 1] & 0x3FF));
            out.push_back(static_cast<char>(0xF0 | u >> 18));
            out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            ++i;
        } else {
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

bool Utf8ToUtf16(std::u16string& out, const char* text, size_t length) {
    out.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t n = Extent(bytes, length);
    out.reserve(n);
    bool valid = true;
    // True when the `count` bytes after position i are continuation bytes inside the text.
    auto continued = [&](size_t i, size_t count) {
        if (n - i <= count) return false;
        for (size_t k = 1; k <= count; ++k)
            if (!IsContinuation(bytes[i + k])) return false;
        return true;
    };
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(lead);
            i += 1;
        } else if (lead >= 0xC0 && lead <= 0xDF && continued(i, 1)) {
            const uint32_t c = ((lead & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu);
            if (c < 0x80) valid = false;
            out.push_back(static_cast<char16_t>(c));
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && continued(i, 2)) {
            const uint32_t c =
                ((lead & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu);
            if (c < 0x800) valid = false;
            out.push_back(static_cast<char16_t>(c));
            i += 3;
        } else if (lead >= 0xF0 && lead <= 0xF7 && continued(i, 3)) {
            const uint32_t u = ((lead & 0x07u) << 18) | ((bytes[i + 1] & 0x3Fu) << 12) |
                               ((bytes[i + 2] & 0x3Fu) << 6) | (bytes[i + 3] & 0x3Fu);
            if (u <= 0xFFFF) {
                valid = false;
                out.push_back(static_cast<char16_t>(u));
            } else if (u <= 0x10FFFF) {
                out.push_back(static_cast<char16_t>(0xD800 | (u - 0x10000) >> 10));
                out.push_back(static_cast<char16_t>(0xDC00 | (u & 0x3FF)));
            } else {
                valid = false;
                out.push_back(kReplacement);
            }
            i += 4;
        } else {
            valid = false;
            out.push_back(kReplacement);
            i += 1;
        }
    }
    return valid;
}

std::string ConvertToUtf8(const std::u16string& text) {
    std::string out;
    if (!Utf16ToUtf8(out, text.c_str())) {
        throw Error(kUtf16ToUtf8Error, GetMessageText(2053),
                    COMMON_ERROR_SITE(kSourceFile, "ConvertToUtf8", 29));
    }
    return out;
}

std::u16string ConvertFromUtf8(const std::string& text) {
    std::u16string out;
    if (!Utf8ToUtf16(out, text.data(), text.size())) {
        throw Error(kUtf8ToUtf16Error, GetMessageText(2054),
                    COMMON_ERROR_SITE(kSourceFile, "ConvertFromUtf8", 40));
    }
    return out;
}

std::u16string U16StringFromUtf8(const char* text) {
    std::u16string out;
    if (text != nullptr) Utf8ToUtf16(out, text);
    return out;
}

std::string MakeUtf8String(const char16_t* text) {
    std::string out;
    Utf16ToUtf8(out, text);
    return out;
}

}  // namespace Common
