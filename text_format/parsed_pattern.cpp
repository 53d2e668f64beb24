/*
 * Reads a pattern once through the shared reader and keeps the result for later rendering. The
 * reader hands each completed placeholder to a callback, which stores it and writes a marker in
 * place of its text. The outer text left over is then split at those markers into pieces. Markers
 * met in both passes are counted, and that count decides at the end whether the result is usable.
 */
#include "text_format/parsed_pattern.h"

#include <algorithm>
#include <string>
#include <vector>

#include "processor/format/placeholder_reader.h"

namespace TextFormat {

namespace {

// Numbers 0 to 0xFFFE: a marker's number unit is never taken for another marker.
constexpr size_t kMaxPlaceholders = 0xFFFF;

}  // namespace

bool ParsePattern(const std::u16string& pattern, ParsedPattern& parsed) {
    if (pattern.find(kPlaceholderMarker) != std::u16string::npos) return false;
    // From here on a false return leaves `parsed` partly filled.
    parsed = ParsedPattern();
    std::vector<int> depths;  // by placeholder
    size_t references = 0;
    bool kept = true;
    auto record = [&](Processor::PlaceholderSegments<std::u16string>& segments, int count,
                      std::u16string& target) {
        if (parsed.placeholders.size() == kMaxPlaceholders) {
            kept = false;
            return;
        }
        int depth = 1;
        bool nested = false;
        for (const std::u16string& segment : segments) {
            WalkSegment(
                segment, [](const char16_t*, size_t) {},
                [&](uint32_t inner) {
                    nested = true;
                    ++references;
                    // An inner placeholder completes first, so its depth is already recorded.
                    depth = std::max(depth, depths[inner] + 1);
                });
        }
        if (depth > kMaxKeptNesting) kept = false;
        target += kPlaceholderMarker;
        target += static_cast<char16_t>(parsed.placeholders.size());
        depths.push_back(depth);
        parsed.placeholders.push_back({segments, count, nested, false, {}});
    };
    std::u16string out;
    Processor::ReadPlaceholders(pattern.data(), pattern.size(), out, record);
    if (!kept) return false;
    WalkSegment(
        out,
        [&](const char16_t* text, size_t size) {
            parsed.pieces.push_back({std::u16string(text, size), ParsedPattern::kText});
        },
        [&](uint32_t placeholder) {
            ++references;
            parsed.pieces.push_back({std::u16string(), placeholder});
        });
    // Each stored placeholder needs one marker; a lower count means some text reached no output.
    return references == parsed.placeholders.size();
}

}  // namespace TextFormat
