/*
 * Saves a variable's state on construction and restores it on destruction, whatever was set
 * between.
 */
#include "tests/support/scoped_env.h"

#include <cstdlib>

namespace test_support {

ScopedEnv::ScopedEnv(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    // Kept apart from the text, since an empty value and an unset variable are restored
    // differently.
    had_value_ = value != nullptr;
    if (had_value_) saved_ = value;
}

ScopedEnv::~ScopedEnv() {
    if (had_value_) {
        setenv(name_.c_str(), saved_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

void ScopedEnv::Set(const char* value) const { setenv(name_.c_str(), value, 1); }

void ScopedEnv::Unset() const { unsetenv(name_.c_str()); }

}  // namespace test_support
