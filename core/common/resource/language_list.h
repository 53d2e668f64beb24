// The process-wide language list: the language codes tried in order when a localized file of
// the resource archive is looked up, and the listeners that follow every language change.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/common/noncopyable.h"
#include "core/common/unix/mutex.h"

namespace Common {

using LanguageChangeListener = void (*)();

struct LanguageList : private NonCopyable {
    explicit LanguageList(std::vector<std::string> initial) : codes(std::move(initial)) {}

    // Guards the codes, the listeners and the nesting count of the listener registration;
    // recursive, because listeners run with it held and may look up localized files.
    Mutex mutex;
    std::vector<std::string> codes;                 // no duplicates
    std::vector<LanguageChangeListener> listeners;  // each at most once

    std::vector<std::string> CopyCodes();
};

// The archive's code for a system language name: empty for null or fewer than 2 characters;
// the code of the first alias the name begins with; otherwise its first two characters.
std::string NormalizeLanguageName(const char* name);

// At most one code: the normalized language of "/etc/i18n", else of LANG.
std::vector<std::string> GetSystemLanguages();

// Built on the first call from the system language (with fallback codes), "en" when the
// system gives none; lives until exit.
LanguageList& GetLanguageList();

// Makes the normalized name the only code and, when that changes the list, runs every
// listener in order with the list's mutex held. False when the name normalizes to nothing.
bool SetLanguage(const char* name);

// Registers the listener (nothing when it is already registered) and calls it once at once.
// A listener registered during another's first call is placed before it, so that on later
// changes the one it depends on runs first.
void AddLanguageChangeListener(LanguageChangeListener listener);
void RemoveLanguageChangeListener(LanguageChangeListener listener);

}  // namespace Common
