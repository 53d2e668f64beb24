// "ellipsis": a text cut at a word boundary to fit a width, "..." included.
#include <memory>

#include "processor/break_iterator.h"
#include "processor/format/decimal_prefix.h"
#include "processor/format/subformat.h"

namespace Processor {

namespace {

constexpr int32_t kDotsLength = 3;

class SubformatEllipsis : public SubformatBase {
public:
    int32_t Format(const Variant& value, String& out, const Segments& segments) override {
        const String text = value.AsString();
        const int64_t width = ReadDecimalPrefix(segments[SEGMENT_STYLE]);
        const int32_t before = out.length();
        // With a width of 3 or less no text would fit before the dots, so the text is given whole,
        // as it is when it already fits.
        if (width <= kDotsLength || width >= text.length()) {
            out.append(text);
            return AppendedLength(out, before);
        }
        const int32_t room = static_cast<int32_t>(width) - kDotsLength;
        // Ends as the last word boundary within `room`: "Hello wonderful world" at width 10 has
        // room 7 and is cut at 6, giving "Hello ...".
        int32_t cut = 0;
        if (auto words = CreateBreakIterator(kWordBreakIterator)) {
            words->SetText(text);
            for (; words->IsValid() && words->Current() <= room; words->Next()) {
                cut = words->Current();
            }
        }
        // The first word alone is longer than `room`, so it is cut inside: "internationalization"
        // at width 10 gives "interna...".
        if (cut == 0) cut = room;
        out.append(text, 0, cut).append(u"...");
        return out.length();
    }
};

}  // namespace

std::unique_ptr<SubformatBase> CreateSubformatEllipsis() {
    return std::make_unique<SubformatEllipsis>();
}

}  // namespace Processor
