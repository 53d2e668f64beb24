#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/common/safe_assert.h"
#include "processor/format/placeholder_reader.h"
#include "text_format/message_format.h"
#include "text_format/message_format_detail.h"
#include "text_format/option_readers.h"
#include "text_format/parsed_pattern.h"
#include "text_format/subformats.h"

namespace TextFormat {

namespace {

constexpr char kSourceFile[] = "text_format/message_format_impl";
// Patterns kept at most; the catalog's patterns a program formats are fewer.
constexpr size_t kMaxKeptPatterns = 256;

// The library's comparison of char16_t strings goes unit by unit.
bool SameUnits(const std::u16string& left, const std::u16string& right) {
    return left.size() == right.size() &&
           std::memcmp(left.data(), right.data(), left.size() * sizeof(char16_t)) == 0;
}

class MessageFormatImpl : public MessageFormat {
public:
    explicit MessageFormatImpl(bool keep_patterns);
    MessageFormatImpl(const MessageFormatImpl&) = delete;
    MessageFormatImpl& operator=(const MessageFormatImpl&) = delete;

    std::u16string Format(const std::u16string& pattern, const Value* values,
                          uint32_t count) override;

private:
    // The pattern as kept, read on its first use; null when it is read on every use.
    const ParsedPattern* Parsed(const std::u16string& pattern);
    const ParsedPattern* Remember(const std::u16string& pattern, const ParsedPattern* parsed);
    // Reads the pattern and renders each placeholder as it is completed.
    std::u16string FormatAsRead(const std::u16string& pattern, const Value* values, uint32_t count);
    // Renders placeholder `number` of a kept pattern, its nested ones first, with the scratch
    // texts of nesting level `depth`.
    void Render(const ParsedPattern& parsed, uint32_t number, std::u16string& out,
                const Value* values, uint32_t count, size_t depth);
    // The rendering of one completed placeholder with `count` (2 to 5) segments filled.
    void Dispatch(const Segments& segments, int count, std::u16string& out, const Value* values,
                  uint32_t value_count);
    PlaceholderTarget Resolve(const Segments& segments, int count);
    void Apply(const PlaceholderTarget& target, const Segments& segments, std::u16string& out,
               const Value* values, uint32_t value_count);

    SimpleSubformat simple_;
    NumberSubformat number_;
    TimeSubformat date_{Common::TimeFormat::kDate};
    TimeSubformat time_{Common::TimeFormat::kTime};
    TimeSubformat date_time_{Common::TimeFormat::kDateTime};
    ChoiceSubformat choice_;
    ConcordSubformat concord_;
    SizeSubformat size_;
    EllipsisSubformat ellipsis_;
    PathEllipsisSubformat path_ellipsis_;
    ErrorSubformat error_;
    TimeSpanSubformat time_span_;
    // Names compared unit by unit; the members are not owned through it.
    std::map<std::u16string, Subformat*> subformats_;
    const bool keep_patterns_;
    std::unordered_map<std::u16string, std::unique_ptr<ParsedPattern>> kept_;
    // The last kept patterns used (keys of `kept_`), most recent at `next_recent_` - 1.
    struct Recent {
        const std::u16string* pattern = nullptr;
        const ParsedPattern* parsed = nullptr;
    };
    static constexpr size_t kRecentCount = 4;
    Recent recent_[kRecentCount];
    size_t next_recent_ = 0;
    // By nesting level: the segments of a nested placeholder's outer one as rendered, and the
    // text of the nested one; kept for their capacity.
    struct Scratch {
        Segments segments;
        std::u16string nested;
    };
    Scratch scratch_[kMaxKeptNesting];
};

MessageFormatImpl::MessageFormatImpl(bool keep_patterns) : keep_patterns_(keep_patterns) {
    const std::pair<const char16_t*, Subformat*> names[] = {
        {u"number", &number_},
        {u"date", &date_},
        {u"time", &time_},
        {u"date_time", &date_time_},
        {u"choice", &choice_},
        {u"concord", &concord_},
        {u"size", &size_},
        {u"ellipsis", &ellipsis_},
        {u"path_ellipsis", &path_ellipsis_},
        {u"error", &error_},
        {u"time_span", &time_span_},
    };
    // A name that is present already keeps its first subformat.
    for (const auto& [name, subformat] : names) subformats_.emplace(name, subformat);
}

std::u16string MessageFormatImpl::Format(const std::u16string& pattern, const Value* values,
                                         uint32_t count) {
    const ParsedPattern* parsed = Parsed(pattern);
    if (parsed == nullptr) return FormatAsRead(pattern, values, count);
    std::u16string out;
    out.reserve(pattern.size() + 32);
    for (const ParsedPattern::Piece& piece : parsed->pieces) {
        if (piece.placeholder == ParsedPattern::kText)
            out += piece.text;
        else
            Render(*parsed, piece.placeholder, out, values, count, 0);
    }
    return out;
}

const ParsedPattern* MessageFormatImpl::Parsed(const std::u16string& pattern) {
    if (!keep_patterns_) return nullptr;
    // The last patterns used are compared first: a comparison costs less than a hash.
    for (const Recent& recent : recent_) {
        if (recent.pattern != nullptr && SameUnits(*recent.pattern, pattern)) return recent.parsed;
    }
    const auto found = kept_.find(pattern);
    if (found != kept_.end()) return Remember(found->first, found->second.get());
    if (kept_.size() == kMaxKeptPatterns) {
        kept_.clear();
        for (Recent& recent : recent_) recent = Recent();
    }
    auto parsed = std::make_unique<ParsedPattern>();
    if (ParsePattern(pattern, *parsed)) {
        for (ParsedPlaceholder& placeholder : parsed->placeholders) {
            const Segments& segments = placeholder.segments;
            if (segments[SEGMENT_ARGUMENT].find(kPlaceholderMarker) != std::u16string::npos ||
                segments[SEGMENT_FORMAT].find(kPlaceholderMarker) != std::u16string::npos)
                continue;
            placeholder.target = Resolve(segments, placeholder.count);
            placeholder.resolved = true;
        }
    } else {
        parsed.reset();
    }
    const auto kept = kept_.emplace(pattern, std::move(parsed)).first;
    return Remember(kept->first, kept->second.get());
}

const ParsedPattern* MessageFormatImpl::Remember(const std::u16string& pattern,
                                                 const ParsedPattern* parsed) {
    recent_[next_recent_] = {&pattern, parsed};
    next_recent_ = (next_recent_ + 1) % kRecentCount;
    return parsed;
}

void MessageFormatImpl::Render(const ParsedPattern& parsed, uint32_t number, std::u16string& out,
                               const Value* values, uint32_t count, size_t depth) {
    const ParsedPlaceholder& placeholder = parsed.placeholders[number];
    const Segments* segments = &placeholder.segments;
    if (placeholder.nested) {
        Scratch& scratch = scratch_[depth];
        for (size_t i = 0; i < scratch.segments.size(); ++i) {
            std::u16string& segment = scratch.segments[i];
            segment.clear();
            WalkSegment(
                placeholder.segments[i],
                [&](const char16_t* text, size_t size) { segment.append(text, size); },
                [&](uint32_t inner) {
                    // A nested placeholder renders into a text of its own, as when read.
                    scratch.nested.clear();
                    Render(parsed, inner, scratch.nested, values, count, depth + 1);
                    segment += scratch.nested;
                });
        }
        segments = &scratch.segments;
    }
    Apply(placeholder.resolved ? placeholder.target : Resolve(*segments, placeholder.count),
          *segments, out, values, count);
}

std::u16string MessageFormatImpl::FormatAsRead(const std::u16string& pattern, const Value* values,
                                               uint32_t count) {
    std::u16string out;
    auto dispatch = [&](Segments& segments, int filled, std::u16string& target) {
        if (&target == &out) {
            Dispatch(segments, filled, out, values, count);
            return;
        }
        // A nested placeholder renders into a text of its own, which the ellipsis pads, and
        // which then joins the segment of the placeholder around it.
        std::u16string nested;
        Dispatch(segments, filled, nested, values, count);
        target += nested;
    };
    Processor::ReadPlaceholders(pattern.data(), pattern.size(), out, dispatch);
    return out;
}

void MessageFormatImpl::Dispatch(const Segments& segments, int count, std::u16string& out,
                                 const Value* values, uint32_t value_count) {
    Apply(Resolve(segments, count), segments, out, values, value_count);
}

PlaceholderTarget MessageFormatImpl::Resolve(const Segments& segments, int count) {
    PlaceholderTarget target;
    target.index_read = ReadUnsigned(segments[SEGMENT_ARGUMENT], target.index);
    if (count == 2) {
        target.subformat = &simple_;
    } else {
        const auto found = subformats_.find(TrimBlanks(segments[SEGMENT_FORMAT]));
        if (found != subformats_.end()) target.subformat = found->second;
    }
    return target;
}

void MessageFormatImpl::Apply(const PlaceholderTarget& target, const Segments& segments,
                              std::u16string& out, const Value* values, uint32_t value_count) {
    if (!target.index_read || target.index >= value_count) {
        Common::SafeAssert("false", kSourceFile, 77);
        out += u'{';
        out += segments[SEGMENT_ARGUMENT];
        out += u'}';
        return;
    }
    if (target.subformat == nullptr) {
        Common::SafeAssert("false", kSourceFile, 90);
        return;
    }
    target.subformat->Format(out, values[target.index], segments);
}

}  // namespace

std::unique_ptr<MessageFormat> CreateMessageFormat() {
    return std::make_unique<MessageFormatImpl>(true);
}

namespace detail {

std::unique_ptr<MessageFormat> CreateReadingMessageFormat() {
    return std::make_unique<MessageFormatImpl>(false);
}

}  // namespace detail

}  // namespace TextFormat
