// The TextFormat message format on arbitrary patterns with a fixed list of arguments, one of
// each kind: nothing may crash or be read past the pattern, the output stays within a bound of
// the pattern's size, and the formatter that keeps the patterns it has read gives the same text
// as one that reads every pattern anew.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/common/time/date_time.h"
#include "text_format/message_format.h"
#include "text_format/message_format_detail.h"

namespace {

// The widest text one placeholder can give: a padded ellipsis, or an argument's own text.
constexpr size_t kMaxPlaceholderText = 65535 + 4096;

void Check(bool condition) {
    if (!condition) std::abort();
}

const TextFormat::Value* Arguments() {
    static const TextFormat::Value* values = [] {
        Common::DateTime time;
        time.Set(Common::DateTime::kUtc, 2024, 7, 1, 18, 5, 9, 0);
        Common::Error cause(0x40001, u"Inner.", COMMON_ERROR_SITE("fuzz/text_format", "F", 1));
        Common::Error error(0x2470002, u"Outer.", COMMON_ERROR_SITE("fuzz/text_format", "G", 2));
        error.SetCause(cause);
        return new TextFormat::Value[]{-0.5,
                                       int64_t{-4294967297},
                                       uint64_t{18446744073709551615ull},
                                       std::u16string(u"/usr/lib/app/x/hello wonderful world"),
                                       time,
                                       error,
                                       int64_t{3723004}};
    }();
    return values;
}
constexpr uint32_t kArgumentCount = 7;

// Bytes as code units; two bytes stand for the quote mark and the "≤" relation, which no
// single byte could reach otherwise.
std::u16string Pattern(const uint8_t* data, size_t size) {
    std::u16string pattern;
    for (size_t i = 0; i < size; ++i)
        pattern.push_back(data[i] == 0xF8 ? u'\uF800' : data[i] == 0xF9 ? u'\u2264' : data[i]);
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("VELTRAN_SAFE_ASSERT", "event", 1);  // assertion reports off the console
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<TextFormat::MessageFormat> used =
        TextFormat::CreateMessageFormat();
    const std::u16string pattern = Pattern(data, size);
    const std::u16string text = used->Format(pattern, Arguments(), kArgumentCount);
    Check(text.size() <= (size + 1) * kMaxPlaceholderText);
    // Twice: when the pattern is read, and as kept.
    Check(used->Format(pattern, Arguments(), kArgumentCount) == text);
    Check(TextFormat::detail::CreateReadingMessageFormat()->Format(pattern, Arguments(),
                                                                   kArgumentCount) == text);
    return 0;
}
