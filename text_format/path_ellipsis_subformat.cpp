/*
 * Shortens a path to the width given in the style segment by replacing components in the middle
 * with "...". Candidates are tried from the longest kept tail and head downwards, and the first
 * that fits is taken.
 */
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/common/safe_assert.h"
#include "text_format/option_readers.h"
#include "text_format/subformats.h"

namespace TextFormat {

namespace {

constexpr char kSourceFile[] = "text_format/path_ellipsis_subformat";

// The head up to and including separator `head`, "...", and the tail from separator `tail`.
std::u16string Shortened(const std::u16string& path, size_t head, size_t tail) {
    return path.substr(0, head + 1) + u"..." + path.substr(tail);
}

std::u16string FittedPath(const std::u16string& path, uint64_t width) {
    if (path.size() <= width) return path;
    std::vector<size_t> separators;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == u'/' || path[i] == u'\\') separators.push_back(i);
    const size_t count = separators.size();
    // With fewer than three separators the path stays whole, even when wider than `width`.
    if (count < 3) return path;
    // The last two components kept, else the last one; the head as long as it fits.
    for (size_t tail = count >= 4 ? count - 2 : count - 1; tail < count; ++tail) {
        // For "/usr/local/lib/x.txt" and width 16, the tail "/lib/x.txt" has 10 units; head
        // "/usr/" needs 18, head "/" needs 14, giving "/.../lib/x.txt".
        for (size_t head = tail; head-- > 0;) {
            if (separators[head] + 1 + 3 + (path.size() - separators[tail]) <= width)
                return Shortened(path, separators[head], separators[tail]);
        }
    }
    // Nothing fitted: this is the shortest form, and it may exceed `width`.
    return Shortened(path, separators.front(), separators.back());
}

}  // namespace

void PathEllipsisSubformat::Format(std::u16string& out, const Value& value,
                                   const Segments& segments) {
    const std::u16string* path = std::get_if<std::u16string>(&value);
    if (path == nullptr) {
        Common::SafeAssert("false", kSourceFile, 47);
        return;
    }
    uint64_t width = 0;
    if (!ReadUnsigned(TrimBlanks(segments[SEGMENT_STYLE]), width)) {
        Common::SafeAssert("false", kSourceFile, 52);
        out += *path;
        return;
    }
    out += FittedPath(*path, width);
}

}  // namespace TextFormat
