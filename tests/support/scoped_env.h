// Keeps an environment variable of the test process and puts it back (or removes it again)
// when the object goes.
#pragma once

#include <string>

namespace test_support {

class ScopedEnv {
public:
    explicit ScopedEnv(const char* name);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* value) const;
    void Unset() const;

private:
    std::string name_;
    bool had_value_;
    std::string saved_;
};

}  // namespace test_support
