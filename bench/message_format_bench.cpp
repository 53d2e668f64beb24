// The processor message format and the TextFormat one on 1 million messages of three arguments
// (a number, a string and a choice), and on 20,000 messages of the same patterns inside 5,000
// units of text, beside ICU's icu::MessageFormat on the equivalent patterns, each ICU object
// built once per pattern before the timing, as its users keep them. All sides must give the
// same texts. Goal: a ratio of at most 1 for each, except TextFormat on the long patterns, shown
// without one: its Format returns a new string of the whole text on each call.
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
constexpr size_t kLongMessages = 20000;

struct Pattern {
    std::u16string ours;
    std::u16string icu;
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

// The patterns inside 2,500 units of plain text on either side.
std::vector<Pattern> LongPatterns() {
    std::u16string filler;
    while (filler.size() < 2500) filler += u"The agent keeps its backups where the plan says. ";
    filler.resize(2500);
    std::vector<Pattern> patterns;
    for (const Pattern& p : kPatterns)
        patterns.push_back({filler + p.ours + filler, filler + p.icu + filler});
    return patterns;
}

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

// Formats `messages` messages with `format`, reusing one output string; returns the units
// written.
template <typename Text, typename Format>
size_t FormatAll(size_t messages, const Format& format) {
    Text out;
    size_t units = 0;
    for (size_t i = 0; i < messages; ++i) {
        format(i, out);
        units += static_cast<size_t>(out.length());
    }
    return units;
}

// Times the three sides on `messages` of `patterns` in turn and prints their rows.
void Measure(const char* operation, const std::vector<Pattern>& patterns, size_t messages,
             const std::vector<Arguments>& args, double text_format_goal) {
    const size_t count = patterns.size();
    const std::unique_ptr<Processor::MessageFormat> ours = Processor::CreateMessageFormat();
    std::vector<Processor::String> oursPatterns;
    std::vector<std::unique_ptr<icu::MessageFormat>> peers;
    for (const Pattern& p : patterns) {
        oursPatterns.emplace_back(p.ours.data(), static_cast<int32_t>(p.ours.size()));
        UErrorCode status = U_ZERO_ERROR;
        peers.emplace_back(new icu::MessageFormat(
            icu::UnicodeString(p.icu.data(), static_cast<int32_t>(p.icu.size())), status));
        bench::Require(U_SUCCESS(status), "ICU refused a pattern");
    }

    // Each side formats message `i` into `out`. The timed loops only add up the lengths; every
    // text is compared after the timing.
    Processor::Variant values[3];
    const auto formatOurs = [&](size_t i, Processor::String& out) {
        values[0] = Processor::Variant::FromLong(args[i].number);
        values[1] = Processor::Variant::FromString(icu::UnicodeString(args[i].name));
        values[2] = Processor::Variant::FromLong(args[i].count);
        out.remove();
        ours->Format(out, oursPatterns[i % count], values, 3);
    };
    icu::Formattable peerValues[3];
    const auto formatPeer = [&](size_t i, icu::UnicodeString& out) {
        peerValues[0].setLong(args[i].number);
        peerValues[1].setString(icu::UnicodeString(args[i].name));
        peerValues[2].setLong(args[i].count);
        out.remove();
        icu::FieldPosition position;
        UErrorCode error = U_ZERO_ERROR;
        peers[i % count]->format(peerValues, 3, out, position, error);
    };
    const std::unique_ptr<TextFormat::MessageFormat> textFormat = TextFormat::CreateMessageFormat();
    std::vector<std::u16string> texts;
    for (const Pattern& p : patterns) texts.emplace_back(p.ours);
    TextFormat::Value textValues[3];
    const auto formatText = [&](size_t i, std::u16string& out) {
        textValues[0] = int64_t{args[i].number};
        textValues[1] = std::u16string(args[i].name);
        textValues[2] = int64_t{args[i].count};
        out = textFormat->Format(texts[i % count], textValues, 3);
    };
    size_t oursUnits = 0;
    size_t textUnits = 0;
    size_t peerUnits = 0;
    const auto runOurs = [&] { oursUnits = FormatAll<Processor::String>(messages, formatOurs); };
    const auto runText = [&] { textUnits = FormatAll<std::u16string>(messages, formatText); };
    const auto runPeer = [&] { peerUnits = FormatAll<icu::UnicodeString>(messages, formatPeer); };

    const std::vector<std::vector<double>> times = bench::TimeRounds({runPeer, runOurs, runText});
    bench::Require(oursUnits == peerUnits && textUnits == peerUnits, "the texts differ");
    Processor::String mine;
    std::u16string text;
    icu::UnicodeString theirs;
    for (size_t i = 0; i < messages; ++i) {
        formatOurs(i, mine);
        formatText(i, text);
        formatPeer(i, theirs);
        if (mine != theirs || theirs != icu::UnicodeString(text.data(), text.size())) {
            std::string a, b;
            mine.toUTF8String(a);
            theirs.toUTF8String(b);
            std::fprintf(stderr, "ours: %s\nICU:  %s\n", a.c_str(), b.c_str());
            bench::Fail("the texts differ");
        }
    }
    bench::PrintRow(operation, "MessageFormat", "icu::MessageFormat",
                    bench::Compare(times[1], times[0]), 1.0);
    bench::PrintRow(operation, "TextFormat", "icu::MessageFormat",
                    bench::Compare(times[2], times[0]), text_format_goal);
}

}  // namespace

int main() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    const std::vector<Arguments> args = MakeArguments();
    Measure("1M messages (number, string, choice)",
            std::vector<Pattern>(std::begin(kPatterns), std::end(kPatterns)), kMessages, args, 1.0);
    Measure("20k messages of 5,000 units", LongPatterns(), kLongMessages, args, 0);
    return 0;
}
