// The processor message format on arbitrary patterns (the input's bytes taken in pairs as
// UTF-16 units) with a fixed list of arguments of every kind. The pattern lies in a buffer of
// exactly its length, so a read past it is caught. The formatter must not crash; it may throw only
// the variant conversions' error (a value without the text or number a subformat needs); its
// text must stay within a bound set by the pattern's length: no placeholder renders more than
// its argument's longest text, plus what the pattern itself spells out (padding, zeros). A
// kept pattern gives what reading it anew gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/common/error.h"
#include "processor/format/message_format.h"
#include "processor/format/message_format_detail.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::vector<Processor::Variant> Arguments() {
    Common::Error cause(0x40003, u"The cause.", COMMON_ERROR_SITE("fuzz/mf", "Inner", 2));
    Common::Error error(0x40001, u"Cannot read.", COMMON_ERROR_SITE("fuzz/mf", "Outer", 1));
    error.SetCause(cause);
    return {
        Processor::Variant::FromLong(-1234),
        Processor::Variant::FromString(u"/usr/lib/app/x/file.so and some words"),
        Processor::Variant::FromDouble(1536.25),
        Processor::Variant::FromULong64(0xFFFFFFFFFFFFull),
        Processor::Variant::FromDate(1719857109250.0),
        Processor::Variant::FromBool(true),
        Processor::Variant::FromError(error),
        Processor::Variant::FromULong(3),
    };
}

// The longest text one placeholder can add besides what the pattern spells out.
constexpr size_t kLongestRendering = 1024;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("VELTRAN_SAFE_ASSERT", "event", 1);  // assertion reports off the console
    return 0;
}

// The text of one call, or that it threw the conversions' error.
struct Outcome {
    std::vector<UChar> text;
    int32_t total = 0;
    bool threw = false;
    bool operator==(const Outcome& other) const {
        return text == other.text && total == other.total && threw == other.threw;
    }
};

Outcome FormatWith(Processor::MessageFormat& format, const UChar* pattern, size_t length,
                   const std::vector<Processor::Variant>& args) {
    Outcome outcome;
    outcome.text.assign(length * 4 + 16, 0);
    try {
        outcome.total = format.FormatToBuffer(outcome.text.data(), outcome.text.size(), pattern,
                                              static_cast<int32_t>(length), args.data(),
                                              static_cast<int32_t>(args.size()));
    } catch (const Processor::Variant::Error&) {
        outcome.threw = true;
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<Processor::Variant> args = Arguments();
    static const std::unique_ptr<Processor::MessageFormat> format =
        Processor::CreateMessageFormat();
    static const std::unique_ptr<Processor::MessageFormat> reading =
        Processor::detail::CreateReadingMessageFormat();
    const size_t length = size / 2;
    const auto pattern = std::make_unique<UChar[]>(length);
    std::memcpy(pattern.get(), data, length * sizeof(UChar));

    const Outcome outcome = FormatWith(*format, pattern.get(), length, args);
    // As read, then as kept: each the same as reading it anew.
    Check(FormatWith(*format, pattern.get(), length, args) == outcome);
    Check(FormatWith(*reading, pattern.get(), length, args) == outcome);
    if (outcome.threw) return 0;
    const size_t total = static_cast<size_t>(outcome.total);
    Check(outcome.total >= 0);
    // Each placeholder takes two units at least; nested ones count once in their segment.
    Check(total <= (length / 2 + 1) * kLongestRendering + 2 * length);
    if (total < outcome.text.size()) Check(outcome.text[total] == 0);
    return 0;
}
