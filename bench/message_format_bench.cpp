// The processor message format and the TextFormat one on 1 million messages of three arguments
// (a number, a string and a choice) beside ICU's icu::MessageFormat on the equivalent patterns,
// each ICU object built once per pattern before the timing, as its users keep them. All sides
// must give the same texts. Goal: a ratio of at most 1 for each.
#include <unicode/fieldpos.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "processor/format/message_format.h"
#include "text_format/message_format.h"

namespace {

constexpr size_t kMessages = 1000000;

struct Pattern {
    const char16_t* ours;
    const char16_t* icu;
};

// The same texts in each syntax: ICU quotes with the apostrophe and has no U+F800.
const Pattern kPatterns[] = {
    {u"Copied {0} files to {1}: {2, choice, 0#no errors|1#one error|1<{2} errors}.",
     u"Copied {0} files to {1}: {2,choice,0#no errors|1#one error|1<{2} errors}."},
    {u"Package {1} needs {0} bytes and {2, choice, 0#no restart|1#a restart|1<{2} restarts}.",
     u"Package {1} needs {0} bytes and {2,choice,0#no restart|1#a restart|1<{2} restarts}."},
    {u"{2,choice,0#Nothing|1#One item|1<{2} items} left of {0} in \uF800{\uF800{1}\uF800}\uF800",
     u"{2,choice,0#Nothing|1#One item|1<{2} items} left of {0} in '{'{1}'}'"},
};
constexpr size_t kPatternCount = sizeof kPatterns / sizeof kPatterns[0];

const char16_t* const kNames[] = {u"/var/tmp", u"agent-12.5.x86_64.rpm", u"etc", u"a longer name"};

struct Arguments {
    int32_t number;
    const char16_t* name;
    int32_t count;
};

std::vector<Arguments> MakeArguments() {
    std::vector<Arguments> args(kMessages);
    uint32_t state = 2463534242u;
    for (Arguments& a : args) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        a.number = static_cast<int32_t>(state % 2000000) - 1000;
        a.name = kNames[state >> 30];
        a.count = static_cast<int32_t>((state >> 8) % 4);
    }
    return args;
}

// A running digest of the texts, so that both sides are checked without keeping them all.
uint64_t Digest(uint64_t digest, const icu::UnicodeString& text) {
    for (int32_t i = 0; i < text.length(); ++i) digest = (digest ^ text.charAt(i)) * 0x100000001b3u;
    return digest * 31 + static_cast<uint64_t>(text.length());
}

uint64_t Digest(uint64_t digest, const std::u16string& text) {
    return Digest(digest,
                  icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())));
}

void SetTextFormatValues(TextFormat::Value (&values)[3], const Arguments& a) {
    values[0] = int64_t{a.number};
    values[1] = std::u16string(a.name);
    values[2] = int64_t{a.count};
}

}  // namespace

int main() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    const std::vector<Arguments> args = MakeArguments();

    const std::unique_ptr<Processor::MessageFormat> ours = Processor::CreateMessageFormat();
    std::vector<Processor::String> oursPatterns;
    std::vector<std::unique_ptr<icu::MessageFormat>> peers;
    for (const Pattern& p : kPatterns) {
        oursPatterns.emplace_back(p.ours);
        status = U_ZERO_ERROR;
        peers.emplace_back(new icu::MessageFormat(icu::UnicodeString(p.icu), status));
        bench::Require(U_SUCCESS(status), "ICU refused a pattern");
    }

    const std::unique_ptr<TextFormat::MessageFormat> textFormat = TextFormat::CreateMessageFormat();
    std::vector<std::u16string> textPatterns;
    for (const Pattern& p : kPatterns) textPatterns.emplace_back(p.ours);

    uint64_t oursDigest = 0;
    uint64_t textDigest = 0;
    uint64_t peerDigest = 0;
    const auto runOurs = [&] {
        uint64_t digest = 0;
        Processor::String out;
        Processor::Variant values[3];
        for (size_t i = 0; i < kMessages; ++i) {
            values[0] = Processor::Variant::FromLong(args[i].number);
            values[1] = Processor::Variant::FromString(icu::UnicodeString(args[i].name));
            values[2] = Processor::Variant::FromLong(args[i].count);
            out.remove();
            ours->Format(out, oursPatterns[i % kPatternCount], values, 3);
            digest = Digest(digest, out);
        }
        oursDigest = digest;
    };
    const auto runText = [&] {
        uint64_t digest = 0;
        TextFormat::Value values[3];
        for (size_t i = 0; i < kMessages; ++i) {
            SetTextFormatValues(values, args[i]);
            digest = Digest(digest, textFormat->Format(textPatterns[i % kPatternCount], values, 3));
        }
        textDigest = digest;
    };
    const auto runPeer = [&] {
        uint64_t digest = 0;
        icu::UnicodeString out;
        icu::Formattable values[3];
        for (size_t i = 0; i < kMessages; ++i) {
            values[0].setLong(args[i].number);
            values[1].setString(icu::UnicodeString(args[i].name));
            values[2].setLong(args[i].count);
            out.remove();
            icu::FieldPosition position;
            UErrorCode error = U_ZERO_ERROR;
            peers[i % kPatternCount]->format(values, 3, out, position, error);
            digest = Digest(digest, out);
        }
        peerDigest = digest;
    };

    // The texts agree before anything is timed.
    for (size_t i = 0; i < 64; ++i) {
        Processor::String mine;
        const Processor::Variant values[3] = {
            Processor::Variant::FromLong(args[i].number),
            Processor::Variant::FromString(icu::UnicodeString(args[i].name)),
            Processor::Variant::FromLong(args[i].count)};
        ours->Format(mine, oursPatterns[i % kPatternCount], values, 3);
        icu::UnicodeString theirs;
        const icu::Formattable peerValues[3] = {icu::Formattable(args[i].number),
                                                icu::Formattable(icu::UnicodeString(args[i].name)),
                                                icu::Formattable(args[i].count)};
        icu::FieldPosition position;
        status = U_ZERO_ERROR;
        peers[i % kPatternCount]->format(peerValues, 3, theirs, position, status);
        TextFormat::Value textValues[3];
        SetTextFormatValues(textValues, args[i]);
        const std::u16string text =
            textFormat->Format(textPatterns[i % kPatternCount], textValues, 3);
        if (mine != theirs || Digest(0, text) != Digest(0, theirs)) {
            std::string a, b;
            mine.toUTF8String(a);
            theirs.toUTF8String(b);
            std::fprintf(stderr, "ours: %s\nICU:  %s\n", a.c_str(), b.c_str());
            bench::Fail("the texts differ");
        }
    }

    const std::vector<std::vector<double>> times = bench::TimeRounds({runPeer, runOurs, runText});
    bench::Require(oursDigest == peerDigest && textDigest == peerDigest, "the texts differ");
    bench::PrintRow("1M messages (number, string, choice)", "MessageFormat", "icu::MessageFormat",
                    bench::Compare(times[1], times[0]), 1.0);
    bench::PrintRow("1M messages (number, string, choice)", "TextFormat", "icu::MessageFormat",
                    bench::Compare(times[2], times[0]), 1.0);
    return 0;
}
