// "date", "time" and "date_time": a point in time in one of the ICU styles.
#include <memory>

#include "core/common/safe_assert.h"
#include "processor/date_format.h"
#include "processor/format/subformat.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/format/subformat_date";

// The names are compared exactly, case and blanks included; whatever matches none of them, an
// empty style too, gives the short style.
int32_t StyleNumber(const String& style) {
    if (style == u"full") return kDateStyleFull;
    if (style == u"medium") return kDateStyleMedium;
    if (style == u"long") return kDateStyleLong;
    return kDateStyleShort;
}

// Keeps the ICU format of the last style used, so a run of calls with one style creates it once;
// `kind_` is fixed for the object's life.
class SubformatDate : public SubformatBase {
public:
    explicit SubformatDate(int32_t kind) : kind_(kind) {}

    int32_t Format(const Variant& value, String& out, const Segments& segments) override {
        // UDate counts milliseconds since 1970. TLong and TULong are taken as seconds and scaled,
        // so 86400 becomes 86400000, one day after the start; the 64-bit tags, TDate and TDouble
        // are taken as milliseconds already.
        UDate date = 0;
        switch (value.GetTag()) {
            case Variant::TDate:
            case Variant::TDouble:
                date = value.GetDouble();
                break;
            case Variant::TLong:
                date = static_cast<UDate>(value.GetInt64()) * 1000;
                break;
            case Variant::TULong:
                date = static_cast<UDate>(value.GetUInt64()) * 1000;
                break;
            case Variant::TLong64:
                date = static_cast<UDate>(value.GetInt64());
                break;
            case Variant::TULong64:
                date = static_cast<UDate>(value.GetUInt64());
                break;
            case Variant::TString:
                // A string is passed through as it is, and its style is not looked at.
                out.append(value.GetString());
                return out.length();
            default:
                Common::SafeAssert("false", kSourceFile, __LINE__);
                out.append(u"<invalid date>");
                return out.length();
        }
        const int32_t style = StyleNumber(segments[SEGMENT_STYLE]);
        // The null test is needed for the first call, when `style_` holds its initial 0 without a
        // format behind it.
        if (format_ == nullptr || style != style_) {
            // Until Create has succeeded `format_` stays null, so if it throws, the next call
            // builds the format again instead of using the old style's.
            format_.reset();
            format_ = Create(style);
            style_ = style;
        }
        return format_->Format(out, date);
    }

private:
    std::unique_ptr<DateFormat> Create(int32_t style) const {
        switch (kind_) {
            case 0:
                return CreateDateFormat(style);
            case 1:
                return CreateTimeFormat(style);
            default:
                return CreateDateTimeFormat(style);
        }
    }

    const int32_t kind_;
    std::unique_ptr<DateFormat> format_;
    int32_t style_ = 0;
};

}  // namespace

std::unique_ptr<SubformatBase> CreateSubformatDate(int32_t kind) {
    return std::make_unique<SubformatDate>(kind);
}

}  // namespace Processor
