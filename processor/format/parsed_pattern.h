// Processor::ParsedPattern: a pattern read once by the placeholder reader and kept, so that
// formatting it again only copies its literal text and dispatches its placeholders.
//
// The reader is run with a dispatch that records each placeholder's segments and puts a marker
// (U+FFFF, then the placeholder's number) where its text would go. Formatting copies the
// literal text and hands each placeholder of the top to the dispatch by its number; the
// dispatch asks for the placeholder's segments with its nested placeholders formatted
// (Expanded), which gives exactly the segments the reader would give, or decides without them.
// Patterns that this cannot reproduce are not kept (Read gives false): those that hold U+FFFF
// themselves, that end inside a placeholder, or that hold more placeholders than a unit can
// number.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "processor/format/placeholder_reader.h"
#include "processor/string.h"

namespace Processor {

class ParsedPattern {
public:
    using Segments = PlaceholderSegments<String>;

    // Stands, with the number after it, where a nested placeholder's text goes.
    static constexpr UChar kMarker = 0xFFFF;

    // Reads the pattern; false when it cannot be kept (the object is then empty).
    bool Read(const UChar* pattern, int32_t length);
    // True when the object was last read from this pattern (whether it was kept or not).
    bool IsFrom(const UChar* pattern, int32_t length) const {
        return static_cast<size_t>(length) == pattern_.size() &&
               std::memcmp(pattern_.data(), pattern, pattern_.size() * sizeof(UChar)) == 0;
    }
    bool IsKept() const { return kept_; }
    // A cheap digest of a pattern for choosing a cache slot.
    static size_t Digest(const UChar* pattern, int32_t length);

    // Appends the formatted pattern to `out`, as ReadPlaceholders with a dispatch would:
    // `dispatch(*this, number, out)` renders placeholder `number` into `out`.
    template <typename Dispatch>
    void Format(String& out, Dispatch& dispatch) {
        Expand(top_, topRuns_, out, dispatch);
    }

    size_t Count() const { return placeholders_.size(); }
    // Placeholder `number` as read: its segments with markers for the nested placeholders, and
    // how many of them it filled.
    const Segments& Written(uint32_t number) const { return placeholders_[number].segments; }
    int Filled(uint32_t number) const { return placeholders_[number].count; }
    // The numbers of the placeholders nested in `number`'s segments (one level), in order.
    std::vector<uint32_t> Nested(uint32_t number) const;
    // The segments of placeholder `number` with its nested placeholders formatted first, in
    // the reader's order; valid until the placeholder is expanded again.
    template <typename Dispatch>
    const Segments& Expanded(uint32_t number, Dispatch& dispatch) {
        Placeholder& placeholder = placeholders_[number];
        for (int i = 0; i < kPlaceholderSegmentCount; ++i) {
            if ((placeholder.templated & (1u << i)) == 0) continue;
            placeholder.current[i].remove();
            Expand(placeholder.segments[i], placeholder.runs[i], placeholder.current[i], dispatch);
        }
        return placeholder.current;
    }

private:
    // A text with markers as it is formatted: `length` literal units from `begin`, then the
    // placeholder `nested` (none at the text's end).
    struct Run {
        int32_t begin;
        int32_t length;
        int32_t nested;
    };
    static constexpr int32_t kNoNested = -1;
    using Runs = std::vector<Run>;

    struct Placeholder {
        Segments segments;  // as the reader gave them, nested placeholders as markers
        Segments current;   // the segments of the call being made
        std::array<Runs, kPlaceholderSegmentCount> runs;  // of the segments that hold markers
        int count = 0;
        unsigned templated = 0;  // bit i: segment i holds markers
    };

    static Runs RunsOf(const String& text);

    template <typename Dispatch>
    void Expand(const String& text, const Runs& runs, String& target, Dispatch& dispatch) {
        const UChar* units = text.getBuffer();
        for (const Run& run : runs) {
            if (run.length != 0) target.append(units, run.begin, run.length);
            if (run.nested != kNoNested) dispatch(*this, static_cast<uint32_t>(run.nested), target);
        }
    }

    std::u16string pattern_;
    String top_;
    Runs topRuns_;
    std::vector<Placeholder> placeholders_;
    bool kept_ = false;
};

}  // namespace Processor
