// Changes variables of the test process's environment for one scope and puts the old values
// back (set or unset) when it ends.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace test_support {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);

private:
    void Remember(const std::string& name);

    // name to {was set, old value}
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

}  // namespace test_support
