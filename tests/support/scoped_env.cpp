#include "tests/support/scoped_env.h"

#include <cstdlib>

namespace test_support {

ScopedEnv::~ScopedEnv() {
    for (const auto& [name, old] : saved_) {
        if (old.first) {
            setenv(name.c_str(), old.second.c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}

void ScopedEnv::Set(const std::string& name, const std::string& value) {
    Remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::Unset(const std::string& name) {
    Remember(name);
    unsetenv(name.c_str());
}

void ScopedEnv::Remember(const std::string& name) {
    if (saved_.count(name) != 0) return;
    const char* old = std::getenv(name.c_str());
    saved_[name] = {old != nullptr, old != nullptr ? old : ""};
}

}  // namespace test_support
