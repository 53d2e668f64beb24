// The reading pass of the placeholder syntax that both message formats share:
//   "{" index ["," name ["," style ["," extra]]] "}"
// U+F800 toggles quoting (no other escape); a "{" inside an open placeholder starts a nested
// placeholder, which is formatted first and whose text becomes part of the segment being read.
//
// The reader splits a pattern into literal text and placeholders; what a placeholder means
// (index reading, name trimming, subformats) is the caller's dispatch:
//     void dispatch(PlaceholderSegments<Str>& segments, int count, Str& out)
// is called for each completed placeholder with `count` (2 to 5) segments filled, after the
// literal text before it (segment 0) has been appended to `out`. The segments that the
// placeholder did not fill are empty; segments 3 and 4 keep their quote marks and blanks.
//
// Str is Processor::String (icu::UnicodeString) or std::u16string.
#pragma once

#include <unicode/unistr.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Processor {

enum PlaceholderSegment : int {
    SEGMENT_TEXT = 0,      // the literal text before the placeholder
    SEGMENT_ARGUMENT = 1,  // the argument index as written
    SEGMENT_FORMAT = 2,    // the subformat name
    SEGMENT_STYLE = 3,     // the subformat's style or options
    SEGMENT_EXTRA = 4,     // a further option
};
constexpr int kPlaceholderSegmentCount = 5;
constexpr char16_t kPlaceholderQuote = u'\uF800';

template <typename Str>
using PlaceholderSegments = std::array<Str, kPlaceholderSegmentCount>;

namespace detail {

inline void AppendUnits(icu::UnicodeString& s, const char16_t* units, size_t count) {
    s.append(units, 0, static_cast<int32_t>(count));
}
inline void AppendUnits(std::u16string& s, const char16_t* units, size_t count) {
    s.append(units, count);
}
inline void AppendString(icu::UnicodeString& s, const icu::UnicodeString& other) {
    s.append(other);
}
inline void AppendString(std::u16string& s, const std::u16string& other) { s.append(other); }
inline void ClearString(icu::UnicodeString& s) { s.remove(); }
inline void ClearString(std::u16string& s) { s.clear(); }

// The end of the run of units from `at` that the current state copies as they are.
inline size_t PlainRunEnd(const char16_t* pattern, size_t at, size_t length, bool quoted,
                          bool open) {
    for (; at < length; ++at) {
        const char16_t c = pattern[at];
        if (c == kPlaceholderQuote) break;
        if (quoted) continue;
        if (c == u'{') break;
        if (open && (c == u'}' || c == u',')) break;
    }
    return at;
}

}  // namespace detail

// Reads `length` units of `pattern`, appending the formatted text to `out`. A pattern that ends
// inside an open placeholder gives the literal text before it and that placeholder as written.
// Nesting has no depth limit: the passes are kept on the heap, not on the call stack.
template <typename Str, typename Dispatch>
void ReadPlaceholders(const char16_t* pattern, size_t length, Str& out, Dispatch& dispatch) {
    // One reading pass: the outer one, or one per nested placeholder (which ends at its "}").
    struct Pass {
        PlaceholderSegments<Str> segments;
        int part = 0;
        bool quoted = false;
        bool open = false;
        size_t openedAt = 0;  // where the placeholder being read starts
    };
    std::vector<Pass> passes;
    passes.reserve(4);  // room for a few nested passes without moving the segments
    passes.emplace_back();
    size_t at = 0;
    while (at < length) {
        Pass& pass = passes.back();
        Str& segment = pass.segments[pass.part];
        const size_t runEnd = detail::PlainRunEnd(pattern, at, length, pass.quoted, pass.open);
        if (runEnd != at) {
            detail::AppendUnits(segment, pattern + at, runEnd - at);
            at = runEnd;
            continue;
        }
        const char16_t c = pattern[at];
        if (c == kPlaceholderQuote) {
            pass.quoted = !pass.quoted;
            // Subformats get their options with the marks; literal text drops them.
            if (pass.part != SEGMENT_TEXT) detail::AppendUnits(segment, &c, 1);
            ++at;
        } else if (c == u'{') {
            if (pass.open) {
                passes.emplace_back();  // `pass` and `segment` are not used past this point
            }
            Pass& opened = passes.back();
            opened.part = SEGMENT_ARGUMENT;
            opened.open = true;
            opened.openedAt = at;
            ++at;
        } else if (c == u'}') {
            Str& target = passes.size() > 1
                              ? passes[passes.size() - 2].segments[passes[passes.size() - 2].part]
                              : out;
            detail::AppendString(target, pass.segments[SEGMENT_TEXT]);
            dispatch(pass.segments, pass.part + 1, target);
            ++at;
            if (passes.size() > 1) {
                passes.pop_back();
            } else {
                for (int i = 0; i <= pass.part; ++i) detail::ClearString(pass.segments[i]);
                pass.part = SEGMENT_TEXT;
                pass.open = false;
            }
        } else {  // ","
            // A comma in the extra segment is dropped: commas there need quoting.
            if (pass.part < SEGMENT_EXTRA) ++pass.part;
            ++at;
        }
    }
    // Every nested pass lies inside the outer placeholder, which is given back as written.
    Pass& outer = passes.front();
    detail::AppendString(out, outer.segments[SEGMENT_TEXT]);
    if (outer.open) detail::AppendUnits(out, pattern + outer.openedAt, length - outer.openedAt);
}

}  // namespace Processor
