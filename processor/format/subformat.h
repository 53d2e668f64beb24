// Processor::SubformatBase: the renderer of one kind of placeholder ("number", "choice", ...)
// in the processor message format; each lives as long as its formatter and serves every call.
#pragma once

#include <cstdint>
#include <memory>

#include "processor/format/placeholder_reader.h"
#include "processor/string.h"
#include "processor/variant.h"

namespace Processor {

using Segments = PlaceholderSegments<String>;

class SubformatBase {
public:
    // Appends the rendering of `value` to `out`; returns the length of `out`, or 0 when nothing
    // was appended.
    virtual int32_t Format(const Variant& value, String& out, const Segments& segments) = 0;
    virtual ~SubformatBase() = default;
};

// The subformats of the formatter, one source file each.
std::unique_ptr<SubformatBase> CreateSubformatSimple();
std::unique_ptr<SubformatBase> CreateSubformatNumber();
// kind: 0 date, 1 time, 2 date and time.
std::unique_ptr<SubformatBase> CreateSubformatDate(int32_t kind);
std::unique_ptr<SubformatBase> CreateSubformatChoice();
std::unique_ptr<SubformatBase> CreateSubformatConcord();
std::unique_ptr<SubformatBase> CreateSubformatError();
std::unique_ptr<SubformatBase> CreateSubformatSize();
std::unique_ptr<SubformatBase> CreateSubformatEllipsis();
std::unique_ptr<SubformatBase> CreateSubformatPathEllipsis();
std::unique_ptr<SubformatBase> CreateSubformatTimeSpan();

// The length of `out`, or 0 when it has not grown past `before`: what Format returns.
inline int32_t AppendedLength(const String& out, int32_t before) {
    return out.length() > before ? out.length() : 0;
}

}  // namespace Processor
