// Common::NonCopyable: a private base for classes whose objects own something that a copy
// would share by accident (handles, owned pointers).
#pragma once

namespace Common {

class NonCopyable {
protected:
    NonCopyable() = default;
    ~NonCopyable() = default;

public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};

}  // namespace Common
