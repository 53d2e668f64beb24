#include "processor/format/message_format_impl.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/common/safe_assert.h"
#include "processor/format/decimal_prefix.h"
#include "processor/format/message_format_detail.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/format/message_format_impl";
// Patterns of this length and more are kept with the buffer they were given in.
constexpr int32_t kSharedFrom = 64;

bool HoldsNested(const String& segment) { return segment.indexOf(ParsedPattern::kMarker) >= 0; }

// Where a choice's own value goes in its options as they are read at first.
constexpr UChar kOwnText = ParsedPattern::kMarker;

// True when `text` put into a choice entry's text reads as that text and nothing else: it
// neither ends the entry ("|"), nor quotes (U+F800), nor, right after the relation, lengthens
// it. An empty text could join the relation to what follows.
bool ReadsAsEntryText(const String& text) {
    const UChar* units = text.getBuffer();
    const int32_t length = text.length();
    if (length == 0 || units[0] == u'#' || units[0] == u'>' || units[0] == u'\u2264') return false;
    for (int32_t i = 0; i < length; ++i) {
        if (units[i] == u'|' || units[i] == kPlaceholderQuote) return false;
    }
    return true;
}

// `text` with each kOwnText replaced by `own`, into `result`.
void PutOwnText(const std::u16string& text, const String& own, std::u16string& result) {
    const std::u16string_view own_units(own.getBuffer(), static_cast<size_t>(own.length()));
    result.clear();
    size_t start = 0;
    for (size_t mark = text.find(kOwnText); mark != std::u16string::npos;
         mark = text.find(kOwnText, start)) {
        result.append(text, start, mark - start).append(own_units);
        start = mark + 1;
    }
    result.append(text, start, std::u16string::npos);
}

}  // namespace

class MessageFormatImpl::Dispatch {
public:
    // `targets`: those of the kept pattern being formatted, or null when it is read directly.
    Dispatch(MessageFormatImpl& owner, const Variant* args, int32_t count,
             const std::vector<Target>* targets)
        : owner_(owner), args_(args), count_(count), targets_(targets) {}

    // A placeholder as the reader completes it.
    void operator()(const Segments& segments, int filled, String& out) {
        const String& indexText = segments[SEGMENT_ARGUMENT];
        if (indexText.isEmpty()) ReportNoIndex();
        const int64_t index = ReadDecimalPrefix(indexText);
        Apply(index, filled, filled == 2 ? nullptr : owner_.Find(segments[SEGMENT_FORMAT]),
              segments, out);
    }

    // Placeholder `number` of the kept pattern.
    void operator()(ParsedPattern& parsed, uint32_t number, String& out) {
        const Target& target = (*targets_)[number];
        if (!target.resolved) {
            (*this)(parsed.Expanded(number, *this), parsed.Filled(number), out);
            return;
        }
        if (target.indexEmpty) ReportNoIndex();
        if (target.choice && target.index >= 0 && target.index < count_ &&
            SubformatChoice::IsComparable(args_[target.index])) {
            const Variant& value = args_[target.index];
            if (owner_.choice_->SelectFrom(value, out, target.leading) != 0 || target.optionsWhole)
                return;
            if (target.ownText && SelectWithOwnText(parsed, target, value, out)) return;
        }
        Apply(target.index, parsed.Filled(number), target.subformat, parsed.Expanded(number, *this),
              out);
    }

private:
    // The entries after the leading ones, with the text of the value's nested placeholders put
    // in; false (nothing appended) when that text would read as more than entry text.
    bool SelectWithOwnText(ParsedPattern& parsed, const Target& target, const Variant& value,
                           String& out) {
        String own;
        (*this)(parsed, target.ownNested, own);
        if (!ReadsAsEntryText(own)) return false;
        for (size_t i = target.leading.size(); i < target.marked.size(); ++i) {
            const SubformatChoice::Entry& entry = target.marked[i];
            const std::u16string* text = &entry.text;
            if (entry.text.find(kOwnText) != std::u16string::npos) {
                PutOwnText(entry.text, own, owner_.entryText_);
                text = &owner_.entryText_;
            }
            if (owner_.choice_->Select(value, out, entry.limit, entry.relation, *text) != 0)
                return true;
        }
        return true;
    }

    static void ReportNoIndex() {
        Common::SafeAssert("!segments[SEGMENT_ARGUMENT].empty()", kSourceFile, __LINE__);
    }

    // `subformat`: the one the name selects (null for an unknown name; not used for a
    // placeholder of two segments).
    void Apply(int64_t index, int filled, SubformatBase* subformat, const Segments& segments,
               String& out) {
        if (index < 0 || index >= count_) {
            out.append(u'{').append(segments[SEGMENT_ARGUMENT]).append(u'}');
            return;
        }
        const Variant& value = args_[index];
        if (filled == 2) {
            if (owner_.simple_ == nullptr) owner_.simple_ = CreateSubformatSimple();
            owner_.simple_->Format(value, out, segments);
            return;
        }
        if (subformat == nullptr) {
            Common::SafeAssert("false", kSourceFile, __LINE__);
            return;
        }
        subformat->Format(value, out, segments);
    }

    MessageFormatImpl& owner_;
    const Variant* args_;
    int32_t count_;
    const std::vector<Target>* targets_;
};

MessageFormatImpl::MessageFormatImpl(bool keep_patterns) : keepPatterns_(keep_patterns) {
    Register(String(u"number"), CreateSubformatNumber());
    Register(String(u"date"), CreateSubformatDate(0));
    Register(String(u"time"), CreateSubformatDate(1));
    Register(String(u"date_time"), CreateSubformatDate(2));
    auto choice = std::make_unique<SubformatChoice>();
    SubformatChoice* const own_choice = choice.get();
    Register(String(u"choice"), std::move(choice));
    choice_ = own_choice;
    Register(String(u"concord"), CreateSubformatConcord());
    Register(String(u"error"), CreateSubformatError());
    Register(String(u"size"), CreateSubformatSize());
    Register(String(u"ellipsis"), CreateSubformatEllipsis());
    Register(String(u"path_ellipsis"), CreateSubformatPathEllipsis());
    Register(String(u"time_span"), CreateSubformatTimeSpan());
}

MessageFormatImpl::~MessageFormatImpl() = default;

void MessageFormatImpl::Register(const String& name, std::unique_ptr<SubformatBase> subformat) {
    std::unique_ptr<SubformatBase>& entry = registry_[name];
    if (entry != nullptr && entry.get() == choice_) choice_ = nullptr;
    entry = std::move(subformat);
    lastFound_ = nullptr;
    // The kept patterns point to the subformats they selected.
    for (Kept& kept : kept_) kept = Kept();
}

SubformatBase* MessageFormatImpl::Find(const String& written) {
    if (lastFound_ != nullptr && written == lastWritten_) return lastFound_;
    String name(written);
    const auto found = registry_.find(name.trim());
    if (found == registry_.end()) return nullptr;
    lastWritten_ = written;
    lastFound_ = found->second.get();
    return lastFound_;
}

void MessageFormatImpl::Resolve(Kept& kept) {
    const ParsedPattern& parsed = kept.parsed;
    kept.targets.assign(parsed.Count(), Target());
    for (uint32_t number = 0; number < parsed.Count(); ++number) {
        const Segments& written = parsed.Written(number);
        if (HoldsNested(written[SEGMENT_ARGUMENT]) || HoldsNested(written[SEGMENT_FORMAT]))
            continue;
        Target& target = kept.targets[number];
        target.resolved = true;
        target.indexEmpty = written[SEGMENT_ARGUMENT].isEmpty();
        target.index = ReadDecimalPrefix(written[SEGMENT_ARGUMENT]);
        if (parsed.Filled(number) == 2) continue;
        target.subformat = Find(written[SEGMENT_FORMAT]);
        if (target.subformat == nullptr || target.subformat != choice_) continue;
        // Leaving a nested placeholder unformatted must change nothing but the text: it names
        // no subformat (which could report or throw) and holds none of its own.
        bool quiet = true;
        for (const uint32_t inner : parsed.Nested(number)) {
            quiet = quiet && parsed.Filled(inner) == 2 &&
                    !parsed.Written(inner)[SEGMENT_ARGUMENT].isEmpty() &&
                    parsed.Nested(inner).empty();
        }
        if (quiet) ResolveChoice(parsed, number, target);
    }
}

void MessageFormatImpl::ResolveChoice(const ParsedPattern& parsed, uint32_t number,
                                      Target& target) {
    const String& options = parsed.Written(number)[SEGMENT_STYLE];
    const int32_t nested = options.indexOf(ParsedPattern::kMarker);
    target.choice = true;
    target.optionsWhole = nested < 0;
    target.leading = choice_->EntriesOf(options, target.optionsWhole ? options.length() : nested,
                                        !target.optionsWhole);
    if (target.optionsWhole) return;
    // The options read with one mark for each nested placeholder, when all are the value's own.
    String marked;
    for (int32_t i = 0; i < options.length(); ++i) {
        if (options.charAt(i) != ParsedPattern::kMarker) {
            marked.append(options.charAt(i));
            continue;
        }
        const uint32_t inner = options.charAt(++i);
        if (ReadDecimalPrefix(parsed.Written(inner)[SEGMENT_ARGUMENT]) != target.index) return;
        target.ownNested = inner;
        marked.append(kOwnText);
    }
    target.ownText = choice_->MarkedEntriesOf(marked, kOwnText, target.marked);
}

int32_t MessageFormatImpl::FormatUnits(String& out, const UChar* pattern, int32_t length,
                                       const String* source, const Variant* args, int32_t count) {
    length = std::max(length, 0);
    Kept& kept = kept_[ParsedPattern::Digest(pattern, length) % kept_.size()];
    const bool keep = keepPatterns_ && depth_ == 0;
    // A long pattern is compared with the kept one unit by unit only when it is not the very
    // buffer kept; a short one is compared at once.
    const bool shared = source != nullptr && length > 0 && kept.source.length() == length &&
                        kept.source.getBuffer() == pattern;
    if (keep && !shared) {
        if (!kept.parsed.IsFrom(pattern, length)) {
            if (kept.parsed.Read(pattern, length)) {
                Resolve(kept);
            } else {
                kept.targets.clear();
            }
        }
        if (source != nullptr && length >= kSharedFrom) {
            kept.source = *source;
        } else {
            kept.source.remove();
        }
    }
    if (keep && kept.parsed.IsKept()) {
        struct Depth {
            int& depth;
            ~Depth() { --depth; }
        } inside{++depth_};
        Dispatch dispatch(*this, args, count, &kept.targets);
        kept.parsed.Format(out, dispatch);
    } else {
        Dispatch dispatch(*this, args, count, nullptr);
        ReadPlaceholders(pattern, static_cast<size_t>(length), out, dispatch);
    }
    return out.length();
}

int32_t MessageFormatImpl::Format(String& out, const String& pattern, const Variant* args,
                                  int32_t count) {
    return FormatUnits(out, pattern.getBuffer(), pattern.length(), &pattern, args, count);
}

int32_t MessageFormatImpl::FormatToBuffer(UChar* dst, size_t capacity, const UChar* pattern,
                                          int32_t patternLength, const Variant* args,
                                          int32_t count) {
    String text;
    const int32_t length = FormatUnits(text, pattern, patternLength, nullptr, args, count);
    const size_t copied = std::min(capacity, static_cast<size_t>(length));
    std::copy_n(text.getBuffer(), copied, dst);
    if (copied < capacity) dst[copied] = 0;
    return length;
}

std::unique_ptr<MessageFormat> CreateMessageFormat() {
    return std::make_unique<MessageFormatImpl>();
}

namespace detail {

std::unique_ptr<MessageFormat> CreateReadingMessageFormat() {
    return std::make_unique<MessageFormatImpl>(false);
}

}  // namespace detail

}  // namespace Processor
