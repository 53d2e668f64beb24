// Records of the password database, with a per-process cache.
#pragma once

#include <cstdint>
#include <string>

namespace LinuxEx {

constexpr uint32_t kNoId = 0xFFFFFFFF;

// A copy of one record; uid and gid kNoId and empty texts when there is none. The password
// is never copied.
struct UserInfo {
    uint32_t uid = kNoId;
    uint32_t gid = kNoId;
    std::string name;
    std::string password;
    std::string gecos;
    std::string home_dir;
    std::string shell;
};

// Reads the database, bypassing the cache; true when a record was found.
bool LookupUser(uint32_t uid, UserInfo& out);

// The cached record, read again when refresh is set or the copy is more than 20 seconds old
// (a missing record is cached as well); true when out names a user.
bool GetUserInfo(uint32_t uid, UserInfo& out, bool refresh = false);

}  // namespace LinuxEx
