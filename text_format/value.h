// TextFormat::Value: the argument of the TextFormat message format. Subformats switch on the
// alternative's number, which is the variant's index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "core/common/error.h"
#include "core/common/time/date_time.h"

namespace TextFormat {

using Value =
    std::variant<double, int64_t, uint64_t, std::u16string, Common::DateTime, Common::Error>;

// The alternatives by number.
enum ValueKind : size_t {
    kDoubleValue = 0,
    kSignedValue = 1,
    kUnsignedValue = 2,
    kStringValue = 3,
    kTimeValue = 4,
    kErrorValue = 5,
};

}  // namespace TextFormat
