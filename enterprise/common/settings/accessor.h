// The settings sources that the facade asks in turn. A settings path is a UTF-8 text of names
// separated by '/'.
#pragma once

#include <string>

#include "core/common/error.h"
#include "core/common/noncopyable.h"

namespace Settings {

class ConstAccessor : private Common::NonCopyable {
public:
    virtual ~ConstAccessor() = default;
    // The setting at `path`; on failure `value` is unchanged.
    virtual Common::Error Get(const std::string& path, std::u16string& value) = 0;
};

class Accessor : public ConstAccessor {
public:
    virtual Common::Error Set(const std::string& path, const std::u16string& value) = 0;
};

}  // namespace Settings
