#include "processor/format/subformat_choice.h"

#include <cmath>
#include <memory>

#include "core/common/safe_assert.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/format/subformat_choice";
constexpr UChar kLessOrEqual = u'\u2264';

enum Part { kLimit = 0, kRelation = 1, kText = 2 };

// A limit of plain ASCII digits, read without ICU: every locale's parser reads it the same.
bool ReadPlainDigits(const String& limit, double* value) {
    const int32_t length = limit.length();
    if (length == 0 || length > 15) return false;
    double number = 0;
    for (int32_t i = 0; i < length; ++i) {
        const UChar c = limit.charAt(i);
        if (c < u'0' || c > u'9') return false;
        number = number * 10 + (c - u'0');
    }
    *value = number;
    return true;
}

}  // namespace

int32_t SubformatChoice::Format(const Variant& value, String& out, const Segments& segments) {
    return ReadOptions(value, out, segments[SEGMENT_STYLE]);
}

int32_t SubformatChoice::ReadOptions(const Variant& value, String& out, const String& options) {
    String parts[3];
    int part = kLimit;
    bool quoted = false;
    const int32_t length = options.length();
    for (int32_t i = 0; i < length; ++i) {
        const UChar c = options.charAt(i);
        if (c == kPlaceholderQuote) {
            quoted = !quoted;
            if (part == kRelation) part = kText;
        } else if (quoted) {
            parts[part].append(c);
        } else if (c == u' ') {
            if (part != kLimit) {
                part = kText;
                parts[kText].append(c);
            }
        } else if (c == u'<') {
            part = part == kLimit ? kRelation : kText;
            parts[part].append(c);
        } else if (c == u'#' || c == u'>' || c == kLessOrEqual) {
            if (part != kText) part = kRelation;
            parts[part].append(c);
        } else if (c == u'|') {
            if (part == kLimit) {
                parts[kLimit].append(c);
                continue;
            }
            const int32_t taken = Select(value, out, parts[kLimit], parts[kRelation], parts[kText]);
            if (taken != 0) return taken;
            for (String& p : parts) p.remove();
            part = kLimit;
        } else {
            if (part == kRelation) part = kText;
            parts[part].append(c);
        }
    }
    return Select(value, out, parts[kLimit], parts[kRelation], parts[kText]);
}

int32_t SubformatChoice::Select(const Variant& value, String& out, const String& limitText,
                                const String& relation, const String& text) {
    const double limit = ReadLimit(limitText);
    const double number = ValueAsNumber(value);
    for (int32_t i = 0; i < relation.length(); ++i) {
        bool holds = false;
        switch (relation.charAt(i)) {
            case u'#':
            case kLessOrEqual:
                holds = number == limit;
                break;
            case u'<':
                holds = limit < number;
                break;
            case u'>':
                holds = limit > number;
                break;
            default:
                Common::SafeAssert("false", kSourceFile, __LINE__);
                break;
        }
        if (holds) {
            out.append(text);
            return out.length();
        }
    }
    return 0;
}

double SubformatChoice::ReadLimit(const String& limit) {
    double value = 0;
    if (ReadPlainDigits(limit, &value)) return value;
    if (limits_ == nullptr) limits_ = CreateNumberFormat(kLocaleNumberFormat);
    int32_t taken = 0;
    value = limits_->Parse(limit, &taken);
    return taken == 0 || !std::isfinite(value) ? 0 : std::trunc(value);
}

double SubformatChoice::ValueAsNumber(const Variant& value) {
    switch (value.GetTag()) {
        case Variant::TDate:
        case Variant::TDouble:
            return value.GetDouble();
        case Variant::TLong:
        case Variant::TLong64:
            return static_cast<double>(value.GetInt64());
        case Variant::TULong:
        case Variant::TULong64:
            return static_cast<double>(value.GetUInt64());
        case Variant::TBool:
            return value.GetBool() ? 1 : 0;
        case Variant::TString:
            return value.GetString().length();
        default:
            Common::SafeAssert("false", kSourceFile, __LINE__);
            return 0;
    }
}

std::unique_ptr<SubformatBase> CreateSubformatChoice() {
    return std::make_unique<SubformatChoice>();
}

}  // namespace Processor
