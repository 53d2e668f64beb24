// Where the system's libraries lie, for the tests that compare with them or copy them.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace test_support {

// The real path of the system's library `soname`, or "" when it is not installed.
inline std::string SystemLibrary(const char* soname) {
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return std::string();
    link_map* map = nullptr;
    std::string path;
    char resolved[PATH_MAX];
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && realpath(map->l_name, resolved) != nullptr)
        path = resolved;
    dlclose(handle);
    return path;
}

}  // namespace test_support
