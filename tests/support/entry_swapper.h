// An attacker with a second process: swaps two entries back and forth as fast as it can
// (rename with RENAME_EXCHANGE, so each name always exists), racing whatever checks one of the
// names and then uses it.
#pragma once

#include <sys/types.h>

#include <string>

namespace test_support {

class EntrySwapper {
public:
    // Starts swapping `a` and `b` (on one file system); the swaps have begun when it returns.
    EntrySwapper(const std::string& a, const std::string& b);
    // Stops the swapping; the names are left in either order.
    ~EntrySwapper();
    EntrySwapper(const EntrySwapper&) = delete;
    EntrySwapper& operator=(const EntrySwapper&) = delete;

private:
    pid_t pid_ = -1;
};

}  // namespace test_support
