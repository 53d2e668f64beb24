// Processor::ParsedPattern: a pattern read once by the placeholder reader and kept, so that
// formatting it again only copies its literal text and dispatches its placeholders.
//
// The reader is run with a dispatch that records each placeholder's segments and puts a marker
// (U+FFFF, then the placeholder's number) where its text would go; formatting expands those
// templates, dispatching each placeholder, nested ones first, with exactly the segments the
// reader would give. Patterns that this cannot reproduce are not kept (Read gives false): those
// that hold U+FFFF themselves, that end inside a placeholder, or that are very long.
#pragma once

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

    // Appends the formatted pattern to `out`, as ReadPlaceholders with `dispatch` would.
    template <typename Dispatch>
    void Format(String& out, Dispatch& dispatch) {
        Expand(top_, out, dispatch);
    }

private:
    struct Placeholder {
        Segments segments;  // as the reader gave them, nested placeholders as markers
        Segments current;   // the segments of the call being made
        int count = 0;
        unsigned templated = 0;  // bit i: segment i holds markers
    };

    static constexpr UChar kMarker = 0xFFFF;
    static constexpr size_t kLongestKept = 4096;

    template <typename Dispatch>
    void Expand(const String& text, String& target, Dispatch& dispatch) {
        const UChar* units = text.getBuffer();
        const int32_t length = text.length();
        int32_t at = 0;
        while (at < length) {
            int32_t marker = at;
            while (marker < length && units[marker] != kMarker) ++marker;
            target.append(units, at, marker - at);
            if (marker == length) break;
            Placeholder& placeholder = placeholders_[units[marker + 1]];
            for (int i = 0; i < kPlaceholderSegmentCount; ++i) {
                if ((placeholder.templated & (1u << i)) == 0) continue;
                placeholder.current[i].remove();
                Expand(placeholder.segments[i], placeholder.current[i], dispatch);
            }
            dispatch(placeholder.current, placeholder.count, target);
            at = marker + 2;
        }
    }

    std::u16string pattern_;
    String top_;
    std::vector<Placeholder> placeholders_;
    bool kept_ = false;
};

}  // namespace Processor
