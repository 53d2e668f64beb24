#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/common/safe_assert.h"
#include "processor/format/placeholder_reader.h"
#include "text_format/message_format.h"
#include "text_format/option_readers.h"
#include "text_format/subformats.h"

namespace TextFormat {

namespace {

constexpr char kSourceFile[] = "text_format/message_format_impl";

class MessageFormatImpl : public MessageFormat {
public:
    MessageFormatImpl();
    MessageFormatImpl(const MessageFormatImpl&) = delete;
    MessageFormatImpl& operator=(const MessageFormatImpl&) = delete;

    std::u16string Format(const std::u16string& pattern, const Value* values,
                          uint32_t count) override;

private:
    // The rendering of one completed placeholder with `count` (2 to 5) segments filled.
    void Dispatch(const Segments& segments, int count, std::u16string& out, const Value* values,
                  uint32_t value_count);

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
};

MessageFormatImpl::MessageFormatImpl() {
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
    uint64_t index = 0;
    if (!ReadUnsigned(segments[SEGMENT_ARGUMENT], index) || index >= value_count) {
        Common::SafeAssert("false", kSourceFile, 77);
        out += u'{';
        out += segments[SEGMENT_ARGUMENT];
        out += u'}';
        return;
    }
    const Value& value = values[index];
    if (count == 2) {
        simple_.Format(out, value, segments);
        return;
    }
    const auto found = subformats_.find(TrimBlanks(segments[SEGMENT_FORMAT]));
    if (found == subformats_.end()) {
        Common::SafeAssert("false", kSourceFile, 90);
        return;
    }
    found->second->Format(out, value, segments);
}

}  // namespace

std::unique_ptr<MessageFormat> CreateMessageFormat() {
    return std::make_unique<MessageFormatImpl>();
}

}  // namespace TextFormat
