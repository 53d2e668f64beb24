/*
 * Searches fixed system directories and then PATH for a program, and caches the path found under
 * its name. One mutex is held for the whole lookup, the directory scan included. A cached path is
 * tested again at each call, so a program that has gone leads to a new search.
 */
#include "core/linex/find_executable.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "core/common/unix/mutex.h"
#include "core/common/unix/scoped_lock.h"

namespace LinuxEx {

namespace {

Common::Mutex g_cache_mutex;
// Never destroyed: a lookup may come from an exit handler.
auto* const g_cache = new std::map<std::string, std::string>;

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::vector<std::string> SearchDirectories() {
    std::vector<std::string> dirs = {"/sbin/",    "/usr/sbin/",      "/usr/local/sbin/", "/bin/",
                                     "/usr/bin/", "/usr/local/bin/", "/lib/udev/"};
    const char* path = std::getenv("PATH");
    if (path == nullptr) return dirs;
    const std::string value = path;
    size_t at = 0;
    while (at < value.size()) {
        const size_t colon = std::min(value.find(':', at), value.size());
        std::string dir = value.substr(at, colon - at);
        if (dir.empty()) break;
        if (dir.back() != '/') dir += '/';
        // With PATH "/usr/bin:/opt/x", "/usr/bin/" is already listed and only "/opt/x/" is added,
        // at the end.
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
        at = colon + 1;
    }
    return dirs;
}

}  // namespace

std::string FindExecutable(const std::string& name) {
    Common::ScopedLock<Common::Mutex> lock(g_cache_mutex);
    const auto cached = g_cache->find(name);
    if (cached != g_cache->end()) {
        // A failed search leaves an empty entry; access rejects an empty path, so the entry is
        // dropped here and the search runs again.
        if (IsExecutable(cached->second)) return cached->second;
        g_cache->erase(cached);
    }
    std::string& entry = (*g_cache)[name];
    for (const std::string& dir : SearchDirectories()) {
        if (IsExecutable(dir + name)) {
            entry = dir + name;
            break;
        }
    }
    return entry;
}

}  // namespace LinuxEx
