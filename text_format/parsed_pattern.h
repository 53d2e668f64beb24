// A pattern read once by the shared placeholder reader and kept, so that formatting it again
// only renders: its literal pieces and its placeholders in the order the reader completes them
// (a nested placeholder before the one around it). Where a nested placeholder's text belongs,
// the segments of the placeholder around it hold a marker: kPlaceholderMarker and the nested
// placeholder's number as one unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text_format/subformat.h"

namespace TextFormat {

constexpr char16_t kPlaceholderMarker = u'\uFFFF';

// What a placeholder's index and name select: read once for a kept placeholder whose index and
// name hold no nested placeholder.
struct PlaceholderTarget {
    bool index_read = false;
    uint64_t index = 0;
    Subformat* subformat = nullptr;  // null for an unknown name
};

struct ParsedPlaceholder {
    Segments segments;
    int count;    // segments filled, 2 to 5
    bool nested;  // some segment holds a marker
    bool resolved = false;
    PlaceholderTarget target;  // when `resolved`
};

struct ParsedPattern {
    static constexpr uint32_t kText = UINT32_MAX;
    struct Piece {
        std::u16string text;   // literal text, when `placeholder` is kText
        uint32_t placeholder;  // else the number of a placeholder
    };
    std::vector<Piece> pieces;
    std::vector<ParsedPlaceholder> placeholders;
};

// False when the pattern is not kept this way, and is to be read on every use: it holds the
// marker unit, or more placeholders than a unit can number, or placeholders nested deeper than
// kMaxKeptNesting (their rendering recurses), or placeholders whose text no output shows (those
// of an unfinished placeholder, which the reader still renders).
constexpr int kMaxKeptNesting = 16;
bool ParsePattern(const std::u16string& pattern, ParsedPattern& parsed);

// Calls text(first, count) for the literal runs of `segment` and placeholder(number) for each
// marker, in order.
template <typename Text, typename Placeholder>
void WalkSegment(const std::u16string& segment, Text&& text, Placeholder&& placeholder) {
    size_t start = 0;
    for (size_t marker = segment.find(kPlaceholderMarker); marker != std::u16string::npos;
         marker = segment.find(kPlaceholderMarker, start)) {
        if (marker != start) text(segment.data() + start, marker - start);
        placeholder(static_cast<uint32_t>(segment[marker + 1]));
        start = marker + 2;
    }
    if (start != segment.size()) text(segment.data() + start, segment.size() - start);
}

}  // namespace TextFormat
