// "size": a byte count in the unit the style names ("bytes", "KB" to "TB") or the unit that
// suits it.
#include <memory>

#include "processor/format/subformat.h"
#include "processor/size_format.h"

namespace Processor {

namespace {

int32_t UnitOfStyle(const String& style) {
    static const char16_t* const kUnits[kSizeUnitCount] = {u"bytes", u"KB", u"MB", u"GB", u"TB"};
    for (int32_t unit = 0; unit < kSizeUnitCount; ++unit) {
        if (style == kUnits[unit]) return unit;
    }
    return kSizeAutoUnit;
}

class SubformatSize : public SubformatBase {
public:
    int32_t Format(const Variant& value, String& out, const Segments& segments) override {
        const double bytes = value.AsDouble();
        String text;
        format_->Format(text, UnitOfStyle(segments[SEGMENT_STYLE]), kSizeAutoDecimals, bytes);
        out.append(text);
        return out.length();
    }

private:
    std::unique_ptr<SizeFormat> format_ = CreateSizeFormat();
};

}  // namespace

std::unique_ptr<SubformatBase> CreateSubformatSize() { return std::make_unique<SubformatSize>(); }

}  // namespace Processor
