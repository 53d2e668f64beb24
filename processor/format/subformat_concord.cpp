// "concord": the plural form of the value chosen by the active catalog's plural rule, then the
// entry whose limit is that form's number.
#include <cmath>
#include <memory>

#include "core/common/messages.h"
#include "processor/format/subformat_choice.h"

namespace Processor {

namespace {

// Two forms (one, other) when the catalog's switch is set, else the three forms of the Slavic
// rule: 0 for 1, 21, 31...; 1 for 2-4, 22-24...; 2 for the rest (and 5 to 20 of each hundred).
int32_t FormIndex(double number) {
    if (Common::GetPluralRuleFlag() != 0) return number == 1 ? 0 : 1;
    if (number != std::trunc(number)) return 1;
    const double tens = std::fmod(std::fabs(number), 100);
    if (tens >= 5 && tens <= 20) return 2;
    const double units = std::fmod(tens, 10);
    if (units == 1) return 0;
    if (units >= 2 && units <= 4) return 1;
    return 2;
}

class SubformatConcord : public SubformatChoice {
public:
    int32_t Format(const Variant& value, String& out, const Segments& segments) override {
        remembered_.remove();
        form_ = FormIndex(ValueAsNumber(value));
        const int32_t taken = ReadOptions(value, out, segments[SEGMENT_STYLE]);
        if (taken != 0) return taken;
        // No entry for the form: the text of the last entry that did not match.
        const int32_t before = out.length();
        out.append(remembered_);
        return AppendedLength(out, before);
    }

    int32_t Select(const Variant&, String& out, double limit, std::u16string_view,
                   std::u16string_view text) override {
        if (limit == form_) {
            out.append(text.data(), static_cast<int32_t>(text.size()));
            return out.length();
        }
        remembered_.setTo(text.data(), static_cast<int32_t>(text.size()));
        return 0;
    }

private:
    int32_t form_ = 0;
    String remembered_;
};

}  // namespace

std::unique_ptr<SubformatBase> CreateSubformatConcord() {
    return std::make_unique<SubformatConcord>();
}

}  // namespace Processor
