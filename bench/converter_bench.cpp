// The built-in UTF-8 converter (kind 1) on 64 MiB of mixed text (ASCII, accented, CJK and
// emoji), decoding with BytesToUnicode and encoding with UnicodeToBytes, beside ICU's
// u_strFromUTF8 and u_strToUTF8 on the same text. Goal: a ratio of at most 1.0 each way.
#include <unicode/ustring.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "enterprise/common/strings/utf8.h"
#include "processor/converter.h"

namespace {

// Encodes one long generated text with the converter, then times decoding and encoding against
// ICU. MeasurePair runs the two lambdas of a direction in turn, and main prints the ratio of their
// best times. The decoders read the bytes of that first encoding, so it must come before them. The
// buffers are allocated before any timing, and a wrong count or a failed status ends the run
// through Fail.
constexpr size_t kTextBytes = 64u << 20;
constexpr int kRounds = 15;

// Words of four kinds, picked by a fixed pseudo-random sequence: about half of the bytes are
// ASCII, the rest accented Latin, CJK and emoji.
std::u16string MakeText() {
    // The index below is taken modulo 16, so this list must keep sixteen entries.
    const std::u16string words[] = {u"the",
                                    u"configuration",
                                    u"of",
                                    u"backup",
                                    u"agent",
                                    u"caf\u00E9",
                                    u"r\u00E9sum\u00E9",
                                    u"\u00FCber",
                                    u"na\u00EFve",
                                    u"\u00C5ngstr\u00F6m",
                                    u"\u4E2D\u6587",
                                    u"\u65E5\u672C\u8A9E",
                                    u"\uD55C\uAD6D\uC5B4",
                                    u"\U0001F600",
                                    u"\U0001F680\U0001F44D",
                                    u"\u20AC"};
    std::u16string text;
    std::string utf8;
    uint32_t state = 12345;
    size_t bytes = 0;
    while (bytes < kTextBytes) {
        // Unsigned arithmetic wraps, so every run builds the same text. The word is chosen by bits
        // 16 to 19, because the lowest four bits of such a generator repeat after at most 16
        // steps.
        state = state * 1103515245u + 12345u;
        const std::u16string& word = words[(state >> 16) % 16];
        text += word;
        text += u' ';
        // Adds the word's length in UTF-8. A high surrogate counts for its whole pair and the low
        // one for nothing: U+1F600 is D83D DE00, so 4 + 0. The loop stops after the word that
        // reaches the limit, so the text may run a few bytes over.
        for (char16_t c : word)
            bytes += c < 0x80                 ? 1
                     : c < 0x800              ? 2
                     : (c & 0xFC00) == 0xD800 ? 4
                     : (c & 0xFC00) == 0xDC00 ? 0
                                              : 3;
        bytes += 1;
    }
    return text;
}

double Milliseconds(const std::function<void()>& run) {
    const auto begin = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - begin;
    return spent.count();
}

// The best of several rounds of each, in milliseconds; the rounds alternate, so that a change
// of the machine's load falls on both alike.
std::pair<double, double> MeasurePair(const std::function<void()>& ours,
                                      const std::function<void()>& peer) {
    // Larger than any real time, so the first round replaces it. The minimum is kept because other
    // load on the machine tends to lengthen a run.
    double best_ours = 1e30, best_peer = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        best_ours = std::min(best_ours, Milliseconds(ours));
        best_peer = std::min(best_peer, Milliseconds(peer));
    }
    return {best_ours, best_peer};
}

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

}  // namespace

int main() {
    const std::u16string text = MakeText();
    std::unique_ptr<Processor::Converter> converter(
        Processor::CreateConverter(Processor::kUtf8Converter));
    // Four bytes per unit always suffice: one unit needs at most 3 in UTF-8, and a surrogate pair
    // needs 4 for its two.
    std::vector<char> bytes(4 * text.size());
    const size_t length =
        converter->UnicodeToBytes(bytes.data(), bytes.size(), text.data(), text.size());
    // Exactly the text's length, without room for a terminating zero. ICU reports that as a
    // warning, which U_FAILURE does not count as an error.
    std::vector<UChar> units(text.size());

    const auto [decode_ms, icu_decode_ms] = MeasurePair(
        [&] {
            if (converter->BytesToUnicode(units.data(), units.size(), bytes.data(), length) !=
                text.size())
                Fail("BytesToUnicode");
        },
        [&] {
            // Set afresh for each call, since ICU functions return at once when handed a failed
            // status.
            UErrorCode status = U_ZERO_ERROR;
            int32_t count = 0;
            u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &count, bytes.data(),
                          static_cast<int32_t>(length), &status);
            if (U_FAILURE(status) || static_cast<size_t>(count) != text.size())
                Fail("u_strFromUTF8");
        });
    if (std::memcmp(units.data(), text.data(), text.size() * sizeof(UChar)) != 0)
        Fail("decoded text differs");

    std::vector<char> out(bytes.size());
    const auto [encode_ms, icu_encode_ms] = MeasurePair(
        [&] {
            if (converter->UnicodeToBytes(out.data(), out.size(), text.data(), text.size()) !=
                length)
                Fail("UnicodeToBytes");
        },
        [&] {
            UErrorCode status = U_ZERO_ERROR;
            int32_t count = 0;
            u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &count, text.data(),
                        static_cast<int32_t>(text.size()), &status);
            if (U_FAILURE(status) || static_cast<size_t>(count) != length) Fail("u_strToUTF8");
        });

    std::printf("UTF-8 of %.1f MiB mixed text (%zu units)\n", length / 1048576.0, text.size());
    // Below 1.0 the converter is the faster side; a missed goal does not change the exit status.
    std::printf("decode: BytesToUnicode %.1f ms, u_strFromUTF8 %.1f ms, ratio %.2f (goal <= 1.0)\n",
                decode_ms, icu_decode_ms, decode_ms / icu_decode_ms);
    std::printf("encode: UnicodeToBytes %.1f ms, u_strToUTF8 %.1f ms, ratio %.2f (goal <= 1.0)\n",
                encode_ms, icu_encode_ms, encode_ms / icu_encode_ms);
    return 0;
}
