/*
 * Reads a pattern once into a flat list of placeholders, so that it can be formatted again without
 * parsing. Each placeholder's place in the surrounding text is taken by two units, kMarker and its
 * number, and the runs split such text into literal stretches and nested numbers. All code that
 * scans these texts must step over both units together.
 */
#include "processor/format/parsed_pattern.h"

#include <algorithm>

namespace Processor {

namespace {

int32_t CountMarkers(const String& text, UChar marker) {
    int32_t count = 0;
    for (int32_t i = 0; i < text.length(); ++i) {
        if (text.charAt(i) == marker) {
            ++count;
            ++i;  // the placeholder's number
        }
    }
    return count;
}

}  // namespace

// Samples the length and some units only: a length of 100 gives step 12 and reads 9 units.
// Different patterns can therefore share a digest, and the caller still has to compare the text.
size_t ParsedPattern::Digest(const UChar* pattern, int32_t length) {
    size_t digest = static_cast<size_t>(length);
    const int32_t step = std::max(1, length / 8);
    for (int32_t i = 0; i < length; i += step) digest = digest * 31 + pattern[i];
    return digest;
}

bool ParsedPattern::Read(const UChar* pattern, int32_t length) {
    kept_ = false;
    pattern_.assign(pattern, static_cast<size_t>(std::max(length, 0)));
    top_.remove();
    topRuns_.clear();
    placeholders_.clear();
    // A kMarker in the pattern's own text could not be told from one put in below, so such a
    // pattern is not kept.
    if (std::find(pattern_.begin(), pattern_.end(), kMarker) != pattern_.end()) return false;
    auto record = [this](Segments& segments, int count, String& target) {
        Placeholder placeholder;
        placeholder.segments = segments;
        placeholder.current = segments;
        placeholder.count = count;
        // An inner placeholder is recorded before the one around it, so its marker is already in
        // these segments and its number is the lower one.
        for (int i = 0; i < kPlaceholderSegmentCount; ++i) {
            if (segments[i].indexOf(kMarker) >= 0) placeholder.templated |= 1u << i;
        }
        target.append(kMarker).append(static_cast<UChar>(placeholders_.size()));
        placeholders_.push_back(std::move(placeholder));
    };
    ReadPlaceholders(pattern_.data(), pattern_.size(), top_, record);
    // A marker's number is one unit.
    if (placeholders_.size() > kMarker) {
        top_.remove();
        placeholders_.clear();
        return false;
    }
    // Every placeholder must be reached from the top: one nested in a placeholder that the
    // pattern leaves open was dispatched by the reader but is not in any kept text.
    int32_t markers = CountMarkers(top_, kMarker);
    for (const Placeholder& placeholder : placeholders_) {
        for (const String& segment : placeholder.segments)
            markers += CountMarkers(segment, kMarker);
    }
    // Each reachable placeholder has exactly one marker, so a smaller count means that some were
    // left out.
    kept_ = static_cast<size_t>(markers) == placeholders_.size();
    if (!kept_) return false;
    topRuns_ = RunsOf(top_);
    for (Placeholder& placeholder : placeholders_) {
        for (int i = 0; i < kPlaceholderSegmentCount; ++i) {
            if ((placeholder.templated & (1u << i)) != 0)
                placeholder.runs[i] = RunsOf(placeholder.segments[i]);
        }
    }
    return true;
}

// For "a{0}b", kept as five units less one (a, kMarker, 0, b), the runs are {0, 1, 0} and {3, 1,
// kNoNested}. Text that ends with a marker gets no closing run.
ParsedPattern::Runs ParsedPattern::RunsOf(const String& text) {
    Runs runs;
    const int32_t length = text.length();
    int32_t at = 0;
    while (at < length) {
        int32_t marker = at;
        while (marker < length && text.charAt(marker) != kMarker) ++marker;
        if (marker == length) {
            runs.push_back({at, marker - at, kNoNested});
            break;
        }
        runs.push_back({at, marker - at, text.charAt(marker + 1)});
        at = marker + 2;
    }
    return runs;
}

// Lists only the direct children, segment by segment; deeper ones need a further call with each
// number.
std::vector<uint32_t> ParsedPattern::Nested(uint32_t number) const {
    std::vector<uint32_t> nested;
    for (const String& segment : placeholders_[number].segments) {
        for (int32_t i = 0; i + 1 < segment.length(); ++i) {
            if (segment.charAt(i) != kMarker) continue;
            nested.push_back(segment.charAt(i + 1));
            ++i;
        }
    }
    return nested;
}

}  // namespace Processor
