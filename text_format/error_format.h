// TextFormat::ErrorFormat: the text of a Common::Error with its code, parameters, site and
// causes, one item a line.
#pragma once

#include <memory>
#include <string>

#include "core/common/error.h"

namespace TextFormat {

class ErrorFormat {
public:
    virtual ~ErrorFormat() = default;
    virtual std::u16string Format(const Common::Error& error) const = 0;
};

std::unique_ptr<ErrorFormat> CreateErrorFormat();

}  // namespace TextFormat
