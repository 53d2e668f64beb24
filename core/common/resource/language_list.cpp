/*
 * Keeps the process's list of language codes and runs listeners when it changes. On first use the
 * list is built from the system language file, or from LANG when the file gives nothing, with
 * names reduced to short codes and fallbacks added. SetLanguage later replaces the whole list by a
 * single code. The list's mutex guards the codes and listeners and stays locked while listeners
 * run, so a listener that calls back into this code needs a mutex that its own thread can lock
 * again.
 */
#include "core/common/resource/language_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/common/resource/language_list_detail.h"
#include "core/common/unix/scoped_lock.h"

namespace Common {

namespace {

constexpr char kDefaultSystemLanguageFile[] = "/etc/i18n";
// Only the pointer is stored, so a path set for a test must stay alive while it is in use.
std::atomic<const char*> g_system_language_file{kDefaultSystemLanguageFile};

// Listeners running their first call inside AddLanguageChangeListener; under the list's mutex.
uint32_t g_nesting_count = 0;

struct Alias {
    const char* prefix;
    const char* code;
};

constexpr Alias kAliases[] = {
    {"zh_TW", "zh_TW"}, {"zh_HK", "zh_TW"}, {"zh_MO", "zh_TW"}, {"zh_Hant", "zh_TW"},
    {"en_UK", "en_GB"}, {"pt_BR", "pt_BR"}, {"en_GB", "en_GB"},
};

constexpr Alias kFallbacks[] = {{"zh_TW", "zh"}, {"es", "es_ES"}, {"pt_BR", "pt"}};

constexpr size_t kMaxLanguageText = 31;

// The value after the first five bytes ("LANG=") of the system language file; a value in
// double quotes is taken without them.
bool ReadSystemLanguageFile(std::string& text) {
    const int fd = open(g_system_language_file.load(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[kMaxLanguageText + 1] = {};
    ssize_t count = -1;
    if (lseek(fd, 5, SEEK_SET) > 0) count = read(fd, buffer, kMaxLanguageText);
    close(fd);
    // -1 stands for a failed seek or read, and a single byte is too short for a language code.
    // Returning false makes the caller try LANG.
    if (count <= 1) return false;
    text.assign(buffer, static_cast<size_t>(count));
    // "zh_TW.UTF-8" in quotes loses both quotes and whatever follows; without a closing quote the
    // rest of the buffer is taken. Unquoted text may keep a line end, which does no harm because
    // NormalizeLanguageName looks only at the beginning.
    if (text[0] == '"') {
        const size_t closing = text.find('"', 1);
        text = text.substr(1, closing == std::string::npos ? std::string::npos : closing - 1);
    }
    return true;
}

void AddCode(std::vector<std::string>& codes, const std::string& code) {
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
}

std::vector<std::string> BuildInitialCodes() {
    std::vector<std::string> candidates = GetSystemLanguages();
    const bool any = std::any_of(candidates.begin(), candidates.end(),
                                 [](const std::string& code) { return !code.empty(); });
    // LANG=C is one such case: the name is too short, its code is empty, and the list becomes just
    // "en".
    if (!any) candidates.assign(1, "en");
    std::vector<std::string> codes;
    for (const std::string& candidate : candidates) {
        AddCode(codes, candidate);
        // A fallback goes right behind its code: "zh_TW" gives "zh_TW", "zh". It is not itself
        // looked up for further fallbacks.
        for (const Alias& fallback : kFallbacks) {
            if (candidate == fallback.prefix) AddCode(codes, fallback.code);
        }
    }
    return codes;
}

}  // namespace

namespace detail {

void SetSystemLanguageFileForTesting(const char* path) {
    g_system_language_file.store(path ? path : kDefaultSystemLanguageFile);
}

}  // namespace detail

// Returns a copy, so that the caller can walk the codes after the lock is released.
std::vector<std::string> LanguageList::CopyCodes() {
    ScopedLock<Mutex> lock(mutex);
    return codes;
}

std::string NormalizeLanguageName(const char* name) {
    if (name == nullptr || std::strlen(name) < 2) return std::string();
    // Prefixes are compared and the first match wins: "zh_Hant_HK" gives "zh_TW". Names without a
    // match keep two characters, so "en_US.UTF-8" gives "en".
    for (const Alias& alias : kAliases) {
        if (std::strncmp(name, alias.prefix, std::strlen(alias.prefix)) == 0) return alias.code;
    }
    return std::string(name, 2);
}

std::vector<std::string> GetSystemLanguages() {
    std::string text;
    if (!ReadSystemLanguageFile(text)) {
        const char* lang = std::getenv("LANG");
        if (lang == nullptr) return {};
        text.assign(lang, strnlen(lang, kMaxLanguageText));
    }
    return {NormalizeLanguageName(text.c_str())};
}

LanguageList& GetLanguageList() {
    // Function-local: the first catalog lookup, in any static initialiser, builds it.
    static LanguageList list(BuildInitialCodes());
    return list;
}

bool SetLanguage(const char* name) {
    const std::string code = NormalizeLanguageName(name);
    if (code.empty()) return false;
    LanguageList& list = GetLanguageList();
    ScopedLock<Mutex> lock(list.mutex);
    // Only a list of exactly this one code counts as unchanged. An initial list of "zh_TW", "zh"
    // does not, so setting "zh_TW" then drops the fallback and runs the listeners.
    if (list.codes.size() == 1 && list.codes[0] == code) return true;
    list.codes.assign(1, code);
    // A listener may register or remove listeners; the change runs those registered now.
    const std::vector<LanguageChangeListener> listeners = list.listeners;
    for (const LanguageChangeListener listener : listeners) listener();
    return true;
}

// Registers a listener and calls it once right away, with the mutex held. One that is already
// registered is neither moved nor called again.
void AddLanguageChangeListener(LanguageChangeListener listener) {
    LanguageList& list = GetLanguageList();
    ScopedLock<Mutex> lock(list.mutex);
    auto& listeners = list.listeners;
    if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) return;
    // A listener registered during another's first call goes in front of it. If A registers B in
    // its first call, the count is 1 and the list becomes B, A, so a later change runs B before A.
    // The minimum keeps the position inside the list when running listeners have removed
    // themselves.
    const size_t behind = std::min<size_t>(g_nesting_count, listeners.size());
    listeners.insert(listeners.end() - static_cast<std::ptrdiff_t>(behind), listener);
    // A scope object, so that the count is restored even when the listener throws.
    struct NestingScope {
        NestingScope() { ++g_nesting_count; }
        ~NestingScope() { --g_nesting_count; }
    } nesting;
    listener();
}

void RemoveLanguageChangeListener(LanguageChangeListener listener) {
    LanguageList& list = GetLanguageList();
    ScopedLock<Mutex> lock(list.mutex);
    auto& listeners = list.listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

}  // namespace Common
