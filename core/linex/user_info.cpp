/*
 * Looks up user records by numeric id and remembers the answers for a short time. GetUserInfo
 * serves a record from the cache or has it read again, under one mutex; LookupUser asks the system
 * database directly and touches no shared state. Failed lookups are cached like successful ones,
 * so an unknown id is not searched for at each call.
 */
#include "core/linex/user_info.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <map>
#include <vector>

#include "core/common/unix/mutex.h"
#include "core/common/unix/scoped_lock.h"
#include "core/linex/user_info_detail.h"

namespace LinuxEx {

namespace {

constexpr long kLargestBuffer = 0x100000;
constexpr time_t kCacheSeconds = 20;

using LookupFunction = bool (*)(uint32_t, UserInfo&);
using ClockFunction = time_t (*)();

std::atomic<LookupFunction> g_lookup_for_test{nullptr};
std::atomic<ClockFunction> g_clock_for_test{nullptr};

// Lookups made during exit, after the cache is gone, go to the database directly.
std::atomic<bool> g_cache_gone{false};

struct CachedUser {
    UserInfo info;
    time_t looked_up;
};

struct UserCache {
    ~UserCache() { g_cache_gone.store(true); }

    Common::Mutex mutex;
    std::map<uint32_t, CachedUser> users;
};

UserCache& Cache() {
    static UserCache cache;
    return cache;
}

bool ReadDatabase(uint32_t uid, UserInfo& out) {
    const LookupFunction fake = g_lookup_for_test.load();
    return fake != nullptr ? fake(uid, out) : LookupUser(uid, out);
}

time_t Now() {
    const ClockFunction fake = g_clock_for_test.load();
    return fake != nullptr ? fake() : std::time(nullptr);
}

}  // namespace

bool LookupUser(uint32_t uid, UserInfo& out) {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may answer -1 for "no limit known"; that and oversized values give 16384.
    size_t size =
        suggested >= 1 && suggested <= kLargestBuffer ? static_cast<size_t>(suggested) : 16384;
    struct passwd record;
    struct passwd* result = nullptr;
    bool found = false;
    std::vector<char> buffer;
    for (;;) {
        buffer.resize(size);
        const int error = getpwuid_r(uid, &record, buffer.data(), buffer.size(), &result);
        if (error == 0) {
            // getpwuid_r also returns 0 when no such user exists, but then sets `result` to null.
            found = result == &record;
            break;
        }
        // The size is tested before doubling, so starting from 16384 the last attempt uses 2097152
        // bytes, twice kLargestBuffer.
        if (error != ERANGE || size > static_cast<size_t>(kLargestBuffer)) break;
        size *= 2;
    }
    out = UserInfo();
    if (found) {
        // The record's strings point into `buffer`, so they are copied out before it is destroyed.
        out.uid = record.pw_uid;
        out.gid = record.pw_gid;
        out.name = record.pw_name ? record.pw_name : "";
        out.gecos = record.pw_gecos ? record.pw_gecos : "";
        out.home_dir = record.pw_dir ? record.pw_dir : "";
        out.shell = record.pw_shell ? record.pw_shell : "";
    }
    return found;
}

bool GetUserInfo(uint32_t uid, UserInfo& out, bool refresh) {
    if (g_cache_gone.load()) return LookupUser(uid, out);
    UserCache& cache = Cache();
    {
        // Held during the database read as well: a second thread asking for the same id waits and
        // then finds the fresh entry.
        Common::ScopedLock<Common::Mutex> lock(cache.mutex);
        const auto it = cache.users.find(uid);
        const time_t now = Now();
        // A record read at 100 is still served at 120 and is read again from 121 on.
        if (it == cache.users.end() || refresh || it->second.looked_up < now - kCacheSeconds) {
            ReadDatabase(uid, out);
            cache.users[uid] = CachedUser{out, now};
        } else {
            out = it->second.info;
        }
    }
    // The cache keeps no success flag, so the result is judged from the record: an id or a name
    // counts as found.
    return out.uid != kNoId || !out.name.empty();
}

namespace detail {

void SetUserLookupForTest(LookupFunction lookup) { g_lookup_for_test.store(lookup); }
void SetUserCacheClockForTest(ClockFunction now) { g_clock_for_test.store(now); }

}  // namespace detail

}  // namespace LinuxEx
