#include "processor/format/message_format_impl.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/common/safe_assert.h"
#include "processor/format/decimal_prefix.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/format/message_format_impl";

}  // namespace

class MessageFormatImpl::Dispatch {
public:
    Dispatch(MessageFormatImpl& owner, const Variant* args, int32_t count)
        : owner_(owner), args_(args), count_(count) {}

    void operator()(const Segments& segments, int filled, String& out) {
        const String& indexText = segments[SEGMENT_ARGUMENT];
        if (indexText.isEmpty()) {
            Common::SafeAssert("!segments[SEGMENT_ARGUMENT].empty()", kSourceFile, __LINE__);
        }
        const int64_t index = ReadDecimalPrefix(indexText);
        if (index < 0 || index >= count_) {
            out.append(u'{').append(indexText).append(u'}');
            return;
        }
        const Variant& value = args_[index];
        if (filled == 2) {
            if (owner_.simple_ == nullptr) owner_.simple_ = CreateSubformatSimple();
            owner_.simple_->Format(value, out, segments);
            return;
        }
        SubformatBase* subformat = owner_.Find(segments[SEGMENT_FORMAT]);
        if (subformat == nullptr) {
            Common::SafeAssert("false", kSourceFile, __LINE__);
            return;
        }
        subformat->Format(value, out, segments);
    }

private:
    MessageFormatImpl& owner_;
    const Variant* args_;
    int32_t count_;
};

MessageFormatImpl::MessageFormatImpl() {
    Register(String(u"number"), CreateSubformatNumber());
    Register(String(u"date"), CreateSubformatDate(0));
    Register(String(u"time"), CreateSubformatDate(1));
    Register(String(u"date_time"), CreateSubformatDate(2));
    Register(String(u"choice"), CreateSubformatChoice());
    Register(String(u"concord"), CreateSubformatConcord());
    Register(String(u"error"), CreateSubformatError());
    Register(String(u"size"), CreateSubformatSize());
    Register(String(u"ellipsis"), CreateSubformatEllipsis());
    Register(String(u"path_ellipsis"), CreateSubformatPathEllipsis());
    Register(String(u"time_span"), CreateSubformatTimeSpan());
}

MessageFormatImpl::~MessageFormatImpl() = default;

void MessageFormatImpl::Register(const String& name, std::unique_ptr<SubformatBase> subformat) {
    registry_[name] = std::move(subformat);
    lastFound_ = nullptr;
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

int32_t MessageFormatImpl::FormatUnits(String& out, const UChar* pattern, int32_t length,
                                       const Variant* args, int32_t count) {
    Dispatch dispatch(*this, args, count);
    length = std::max(length, 0);
    ParsedPattern& parsed = parsed_[ParsedPattern::Digest(pattern, length) % parsed_.size()];
    if (depth_ == 0 && !parsed.IsFrom(pattern, length)) parsed.Read(pattern, length);
    if (depth_ == 0 && parsed.IsKept()) {
        struct Depth {
            int& depth;
            ~Depth() { --depth; }
        } inside{++depth_};
        parsed.Format(out, dispatch);
    } else {
        ReadPlaceholders(pattern, static_cast<size_t>(length), out, dispatch);
    }
    return out.length();
}

int32_t MessageFormatImpl::Format(String& out, const String& pattern, const Variant* args,
                                  int32_t count) {
    return FormatUnits(out, pattern.getBuffer(), pattern.length(), args, count);
}

int32_t MessageFormatImpl::FormatToBuffer(UChar* dst, size_t capacity, const UChar* pattern,
                                          int32_t patternLength, const Variant* args,
                                          int32_t count) {
    String text;
    const int32_t length = FormatUnits(text, pattern, patternLength, args, count);
    const size_t copied = std::min(capacity, static_cast<size_t>(length));
    std::copy_n(text.getBuffer(), copied, dst);
    if (copied < capacity) dst[copied] = 0;
    return length;
}

std::unique_ptr<MessageFormat> CreateMessageFormat() {
    return std::make_unique<MessageFormatImpl>();
}

}  // namespace Processor
