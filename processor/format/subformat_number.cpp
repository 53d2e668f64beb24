// "number": the locale format, "integer" with an ICU pattern, "hex" and "simple" radix digits.
// The locale format is made once and kept: ICU's is costly to make and holds no state that a
// value could change.
#include <memory>

#include "processor/format/subformat.h"
#include "processor/number_format.h"

namespace Processor {

namespace {

class SubformatNumber : public SubformatBase {
public:
    int32_t Format(const Variant& value, String& out, const Segments& segments) override {
        const String& style = segments[SEGMENT_STYLE];
        std::unique_ptr<NumberFormat> made;
        const NumberFormat* format = nullptr;
        if (style == u"integer") {
            made = CreateNumberFormatFromPattern(segments[SEGMENT_EXTRA]);
        } else if (style == u"hex") {
            made = CreateNumberFormat(kHexNumberFormat);
        } else if (style == u"simple") {
            made = CreateNumberFormat(kDecimalNumberFormat);
        } else {
            if (locale_ == nullptr) locale_ = CreateNumberFormat(kLocaleNumberFormat);
            format = locale_.get();
        }
        if (made != nullptr) format = made.get();
        String text;
        if (format->Format(text, value, 0) == 0) return 0;
        out.append(text);
        return out.length();
    }

private:
    std::unique_ptr<NumberFormat> locale_;
};

}  // namespace

std::unique_ptr<SubformatBase> CreateSubformatNumber() {
    return std::make_unique<SubformatNumber>();
}

}  // namespace Processor
