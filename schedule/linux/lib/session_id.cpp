/*
 * Checks session ids strictly, character by character, but reads the creator's process id from
 * file names loosely.
 */
#include "schedule/linux/lib/session_id.h"

#include <cstdio>

namespace {

// The scheduler makes its ids in a buffer of 128 bytes.
constexpr size_t kMaxLength = 127;

}  // namespace

bool IsValidSessionId(const std::string& id) {
    if (id.size() > kMaxLength) return false;
    int parts = 1;
    bool digit_before = false;
    for (const char c : id) {
        if (c >= '0' && c <= '9') {
            // Each separator needs a digit before it: "12_5_321" passes, "12__321" fails.
            digit_before = true;
        } else if (c == '_' && digit_before && parts < 3) {
            ++parts;
            digit_before = false;
        } else {
            return false;
        }
    }
    return parts == 3 && digit_before;
}

bool ParseSessionFileName(const std::string& name, uint32_t& creator_pid) {
    unsigned long seconds = 0, micro = 0;
    unsigned pid = 0;
    // sscanf counts only converted numbers, so a mismatch after the third goes unnoticed.
    if (std::sscanf(name.c_str(), "%lu_%lu_%u.sess", &seconds, &micro, &pid) != 3) return false;
    creator_pid = pid;
    return true;
}
