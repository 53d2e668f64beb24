/*
 * Splits a crontab's text into the parts before, inside and after the scheduler's section, and
 * joins them again. `ReadLines` cuts the text into lines made of bounded pieces, a small state
 * machine sorts the lines by the section's markers, and `WriteCrontabImage` puts the parts back in
 * order. The user's parts keep their pieces unaltered, while section lines are joined whole so
 * that each can be parsed as a command.
 */
#include "schedule/linux/lib/crontab_image.h"

#include <cstring>

#include "schedule/linux/lib/wrapper_command.h"

namespace {

// One line: the piece that starts it and those that continue it.
using Line = std::vector<std::string>;

// A new line starts only after a piece that ends in a newline. With a chunk of 4, "abcdef\n" would
// become one line of the pieces "abcd" and "ef\n". The last line may lack its newline.
std::vector<Line> ReadLines(const std::string& output) {
    std::vector<Line> lines;
    bool line_start = true;
    for (size_t at = 0; at < output.size();) {
        const size_t newline = output.find('\n', at);
        const size_t end = newline == std::string::npos ? output.size() : newline + 1;
        const size_t length = end - at < kCrontabChunk ? end - at : kCrontabChunk;
        if (line_start) lines.emplace_back();
        lines.back().push_back(output.substr(at, length));
        line_start = output[at + length - 1] == '\n';
        at += length;
    }
    return lines;
}

bool BeginsWith(const Line& line, const char* prefix) {
    return line.front().compare(0, std::strlen(prefix), prefix) == 0;
}

// The whole line must equal the marker; one with anything added is ordinary text.
bool Is(const Line& line, const char* marker) { return line.size() == 1 && line[0] == marker; }

std::string Join(const Line& line) {
    std::string text;
    for (const std::string& piece : line) text += piece;
    return text;
}

void Append(std::vector<std::string>& pieces, const Line& line) {
    pieces.insert(pieces.end(), line.begin(), line.end());
}

// A newline unless `text` is empty or ends a line already.
void EndLine(std::string& text) {
    if (!text.empty() && text.back() != '\n') text += '\n';
}

}  // namespace

CrontabImage ReadCrontabImage(const std::string& output) {
    std::vector<Line> lines = ReadLines(output);
    // The first line goes when it carries the header mark, and the next two only if they begin
    // with "# (". Such a comment from the fourth line on belongs to the user and stays.
    if (!lines.empty() && BeginsWith(lines[0], kHeaderMark)) {
        std::vector<Line> kept;
        for (size_t i = 1; i < lines.size(); ++i)
            if (i > 2 || !BeginsWith(lines[i], "# (")) kept.push_back(std::move(lines[i]));
        lines = std::move(kept);
    }

    CrontabImage image;
    enum { kBefore, kInside, kAfter } state = kBefore;
    std::vector<Line> inside;
    for (const Line& line : lines) {
        switch (state) {
            // Only the first start marker opens the section; a later one is kept as an ordinary
            // line of the part it stands in.
            case kBefore:
                if (Is(line, kSectionStart)) {
                    image.has_section = true;
                    state = kInside;
                } else {
                    Append(image.before, line);
                }
                break;
            case kInside:
                if (Is(line, kSectionEnd)) {
                    state = kAfter;
                } else {
                    inside.push_back(line);
                }
                break;
            case kAfter:
                Append(image.after, line);
                break;
        }
    }
    // With an end marker every inside line counts as the section's, valid or not; `CronFile`
    // filters them before an edit.
    size_t kept = inside.size();
    if (state == kInside) {
        // Without an end marker the section ends at the first line that is not the scheduler's.
        kept = 0;
        while (kept < inside.size() && WrapperCommand(Join(inside[kept])).IsValid()) ++kept;
        // After two valid lines, a foreign one and another valid one, the first two stay and the
        // rest move behind the section, where the filter cannot delete the user's lines.
        for (size_t i = kept; i < inside.size(); ++i) Append(image.after, inside[i]);
    }
    for (size_t i = 0; i < kept; ++i) image.section.push_back(Join(inside[i]));
    return image;
}

std::string WriteCrontabImage(const CrontabImage& image, bool with_section) {
    std::string text;
    for (const std::string& piece : image.before) text += piece;
    if (with_section) {
        // The start marker must begin a line of its own, or the next read would not recognise it.
        EndLine(text);
        text += kSectionStart;
        for (const std::string& line : image.section) {
            text += line;
            EndLine(text);
        }
        // Both markers are written even around an empty section. For a crontab that had none, the
        // section lands at the end, because `after` is empty then.
        text += kSectionEnd;
    }
    for (const std::string& piece : image.after) text += piece;
    // `crontab` expects the last line to end in a newline; an empty text stays empty.
    EndLine(text);
    return text;
}
