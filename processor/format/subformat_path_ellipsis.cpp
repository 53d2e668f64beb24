// "path_ellipsis": a path shortened to a width by putting "..." for middle components, keeping
// the last components where they fit.
#include <memory>
#include <vector>

#include "processor/format/decimal_prefix.h"
#include "processor/format/subformat.h"

namespace Processor {

namespace {

class SubformatPathEllipsis : public SubformatBase {
public:
    int32_t Format(const Variant& value, String& out, const Segments& segments) override {
        const String path = value.AsString();
        const int64_t width = ReadDecimalPrefix(segments[SEGMENT_STYLE]);
        const int32_t before = out.length();
        std::vector<int32_t> separators;
        for (int32_t i = 0; i < path.length(); ++i) {
            if (path.charAt(i) == u'/' || path.charAt(i) == u'\\') separators.push_back(i);
        }
        const int32_t count = static_cast<int32_t>(separators.size());
        if (count <= 2 || path.length() <= width) {
            out.append(path);
            return AppendedLength(out, before);
        }
        // The tail: the last two components, else the last one; the head: as many leading
        // components as then fit.
        String candidate;
        for (int32_t tail = count >= 4 ? count - 2 : count - 1; tail < count; ++tail) {
            for (int32_t head = tail - 1; head >= 0; --head) {
                candidate.remove()
                    .append(path, 0, separators[head] + 1)
                    .append(u"...")
                    .append(path, separators[tail], path.length() - separators[tail]);
                if (candidate.length() <= width) {
                    out.append(candidate);
                    return out.length();
                }
            }
        }
        out.append(candidate);
        return out.length();
    }
};

}  // namespace

std::unique_ptr<SubformatBase> CreateSubformatPathEllipsis() {
    return std::make_unique<SubformatPathEllipsis>();
}

}  // namespace Processor
