#include "enterprise/common/strings/utf8.h"

#include "core/common/error.h"
#include "core/common/messages.h"
#include "enterprise/common/strings/code_point.h"

namespace Common {

namespace {

constexpr char kSourceFile[] = "enterprise/common/strings/utf8";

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
        uint32_t c = text[i];
        // A lone surrogate keeps its 3-byte form.
        if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
            c = CombineSurrogates(c, text[++i]);
        }
        char bytes[4];
        out.append(bytes, static_cast<size_t>(PutUtf8(bytes, c) - bytes));
    }
    return true;
}

// Lenient: an overlong form or a code point above U+10FFFF makes the result invalid but is still
// converted (the overlong value as it reads, the other as U+FFFD); an encoded surrogate passes.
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
            if (!IsUtf8Continuation(bytes[i + k])) return false;
        return true;
    };
    size_t i = 0;
    while (i < n) {
        const size_t sequence = Utf8SequenceLength(bytes[i]);
        if (sequence == 1) {
            out.push_back(bytes[i]);
        } else if (sequence != 0 && continued(i, sequence - 1)) {
            const uint32_t c = DecodeUtf8Bits(bytes + i, sequence);
            if (Utf8Length(c) < sequence) valid = false;
            if (c > kMaxCodePoint) {
                valid = false;
                out.push_back(kReplacementCharacter);
            } else {
                char16_t units[2];
                out.append(units, static_cast<size_t>(PutUtf16(units, c) - units));
            }
        } else {
            valid = false;
            out.push_back(kReplacementCharacter);
            i += 1;
            continue;
        }
        i += sequence;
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
