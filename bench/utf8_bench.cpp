// Utf8ToUtf16 and Utf16ToUtf8 on 64 MiB of mixed text, beside ICU's u_strFromUTF8 and
// u_strToUTF8 on the same text. Both sides write into buffers kept from the round before, so
// that only the conversion is timed. Goal: a ratio of at most 1.0 each way.
#include <unicode/ustring.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_rounds.h"
#include "bench/mixed_text.h"
#include "enterprise/common/strings/utf8.h"

namespace {

constexpr size_t kTextBytes = 64u << 20;

}  // namespace

int main() {
    const std::string utf8 = bench::MixedText(kTextBytes);

    // UTF-8 to UTF-16: at most one unit per byte.
    std::u16string ours;
    const std::unique_ptr<UChar[]> theirs(new UChar[utf8.size()]);
    int32_t their_length = 0;
    auto from_utf8 = [&] {
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(theirs.get(), static_cast<int32_t>(utf8.size()), &their_length, utf8.data(),
                      static_cast<int32_t>(utf8.size()), &status);
        bench::Require(U_SUCCESS(status), "u_strFromUTF8");
    };
    auto to_utf16 = [&] {
        bench::Require(Common::Utf8ToUtf16(ours, utf8.data(), utf8.size()), "Utf8ToUtf16");
    };
    from_utf8();
    to_utf16();
    bench::Require(std::u16string_view(theirs.get(), their_length) == ours,
                   "Utf8ToUtf16 and u_strFromUTF8 differ");
    std::printf("text: %.1f MiB of UTF-8, %.1f Mi UTF-16 units\n", utf8.size() / 1048576.0,
                ours.size() / 1048576.0);
    bench::PrintRow("UTF-8 to UTF-16", "Utf8ToUtf16", "u_strFromUTF8",
                    bench::Compare(to_utf16, from_utf8), 1.0);

    // UTF-16 to UTF-8: at most three bytes per unit.
    const std::u16string utf16 = ours;
    std::string ours8;
    const std::unique_ptr<char[]> theirs8(new char[utf16.size() * 3]);
    int32_t their_length8 = 0;
    auto to_utf8_icu = [&] {
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8(theirs8.get(), static_cast<int32_t>(utf16.size() * 3), &their_length8,
                    utf16.data(), static_cast<int32_t>(utf16.size()), &status);
        bench::Require(U_SUCCESS(status), "u_strToUTF8");
    };
    auto to_utf8 = [&] { Common::Utf16ToUtf8(ours8, utf16.data(), utf16.size()); };
    to_utf8_icu();
    to_utf8();
    bench::Require(std::string_view(theirs8.get(), their_length8) == ours8 && ours8 == utf8,
                   "Utf16ToUtf8 and u_strToUTF8 differ");
    bench::PrintRow("UTF-16 to UTF-8", "Utf16ToUtf8", "u_strToUTF8",
                    bench::Compare(to_utf8, to_utf8_icu), 1.0);
    return 0;
}
