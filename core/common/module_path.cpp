/*
 * Works out the absolute path of the running executable from the name the dynamic loader reports
 * for this code, or from the /proc/self/exe link when that name has no slash. The name is kept in
 * a global once obtained, while the path is rebuilt on each call. The wide path and the program
 * name derive from that byte path and are empty when it is.
 */
#include "core/common/module_path.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Common {

namespace {

constexpr size_t kPathBufferSize = 4096;

// Set before main; a function-local fallback covers lookups from earlier initialisers.
const char* g_stored_module_name = nullptr;

const char* AskModuleName() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&AskModuleName), &info) == 0 || info.dli_fname == nullptr)
        return "";
    // Copied because the loader's text may be argv[0], which a program can overwrite.
    return strdup(info.dli_fname);
}

const char* StoredModuleName() {
    // A failed strdup leaves the global null: the caller then gets an empty text and the next call
    // asks again.
    if (g_stored_module_name == nullptr) g_stored_module_name = AskModuleName();
    return g_stored_module_name ? g_stored_module_name : "";
}

// Initialised for its side effect. The pointer above starts as a constant null, so a name stored
// by an earlier initialiser is kept.
[[maybe_unused]] const bool g_module_name_stored = (StoredModuleName(), true);

}  // namespace

void AppendPathNormalized(std::string& path, const char* relative) {
    if (*relative == '/') {
        path = "/";
        ++relative;
    }
    while (*relative != 0) {
        const char* end = std::strchr(relative, '/');
        if (end == nullptr) end = relative + std::strlen(relative);
        const size_t length = static_cast<size_t>(end - relative);
        if (length == 0 || (length == 1 && relative[0] == '.')) {
            // skipped
        } else if (length == 2 && relative[0] == '.' && relative[1] == '.') {
            const size_t slash = path.rfind('/');
            // From "/usr/bin" the last slash is at 4, which leaves "/usr"; from "/usr" it is at 0,
            // so one character is kept and the root survives.
            path.resize(slash == std::string::npos || slash == 0 ? std::min<size_t>(path.size(), 1)
                                                                 : slash);
        } else {
            if (path.size() > 1) path += '/';
            path.append(relative, length);
        }
        relative = *end ? end + 1 : end;
    }
}

std::string GetModulePath() {
    const char* name = StoredModuleName();
    if (std::strchr(name, '/') != nullptr) {
        std::string path;
        if (name[0] != '/') {
            char cwd[kPathBufferSize];
            if (getcwd(cwd, sizeof cwd) == nullptr) return std::string();
            path = cwd;
        }
        // An absolute name restarts at "/" in here, which is why the path may still be empty.
        AppendPathNormalized(path, name);
        return path;
    }
    char target[kPathBufferSize];
    const ssize_t n = readlink("/proc/self/exe", target, sizeof target);
    // readlink cuts a long target short without an error and adds no terminator, so a full buffer
    // counts as a failure.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return std::string();
    return std::string(target, static_cast<size_t>(n));
}

std::u16string GetModulePathW() {
    const std::string path = GetModulePath();
    std::u16string wide;
    wide.reserve(path.size());
    // Byte 0xC3, for example, becomes U+F8C3.
    for (unsigned char b : path) wide.push_back(static_cast<char16_t>(b < 0x80 ? b : 0xF800 + b));
    return wide;
}

std::string GetProgramName() {
    const std::string path = GetModulePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace Common
