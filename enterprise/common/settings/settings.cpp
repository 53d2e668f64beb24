/*
 * Keeps one process-wide list of settings sources behind a mutex and answers reads from the first
 * source that succeeds. Initialize fills the list, Get walks it in order, and Uninitialize empties
 * it, after which Initialize may be called again. Get turns '\' into '/' before asking, because
 * the sources split paths at '/' alone. Each attempt is logged with its outcome.
 */
#include "enterprise/common/settings/settings.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/common/safe_assert.h"
#include "core/common/unix/mutex.h"
#include "core/common/unix/scoped_lock.h"
#include "enterprise/common/settings/registry_accessor.h"
#include "enterprise/common/settings/settings_errors.h"
#include "enterprise/common/strings/placeholders.h"
#include "enterprise/common/strings/utf8.h"
#include "logging/include/log.h"

namespace Settings {

namespace {

constexpr char kSource[] = "enterprise/common/settings/settings";
constexpr char kChannel[] = "settings";

using AccessorList = std::vector<std::shared_ptr<ConstAccessor>>;

struct State {
    // Clear returns what it took, and the discarded result destroys the sources here, while the
    // mutex member still exists.
    ~State() { Clear(); }

    // Empties the state; the sources die with the caller's copies, outside the lock.
    std::pair<AccessorList, std::shared_ptr<RegistryAccessor>> Clear() {
        Common::ScopedLock<Common::Mutex> lock(mutex);
        // Moving the list out under the lock leaves the destruction of the sources to whoever
        // holds the returned pair.
        std::pair<AccessorList, std::shared_ptr<RegistryAccessor>> taken(std::move(accessors),
                                                                         std::move(kept));
        accessors.clear();
        initialized = false;
        return taken;
    }

    Common::Mutex mutex;
    AccessorList accessors;
    std::shared_ptr<RegistryAccessor> kept;
    bool initialized = false;
};

State& GetState() {
    // Built on the first call, so it does not depend on the initialization order of other globals.
    static State state;
    return state;
}

void Log(int32_t level, const std::string& pattern, const std::vector<std::string>& arguments) {
    const std::string text = Common::FormatPlaceholders(pattern, arguments);
    if (!text.empty()) Logging::LogWriteText(kChannel, level, text.c_str());
}

// The accessor's class name without its namespaces.
std::string ClassName(const ConstAccessor& accessor) {
    const char* mangled = typeid(accessor).name();
    // Some C++ runtimes mark a type name with a leading '*', which is not part of the mangled name
    // and would make demangling fail.
    if (*mangled == '*') ++mangled;
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Falls back to the mangled name when demangling fails. The text is copied before the buffer
    // is freed; that buffer comes from malloc, and freeing null does nothing.
    std::string name = demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    const size_t colon = name.rfind(':');
    // "Settings::RegistryAccessor" has its last colon at index 9, so the result starts at 10:
    // "RegistryAccessor".
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string NormalizeSettingsPath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

uint32_t Initialize(Common::Error& error) {
    State& state = GetState();
    {
        Common::ScopedLock<Common::Mutex> lock(state.mutex);
        if (state.initialized)
            Common::SafeAssert("!Initialized && \"Settings already initialized!\"", kSource, 83);
        state.kept = MakeRegistryAccessor();
        state.accessors.push_back(state.kept);
        state.initialized = true;
    }
    error = Common::Error();
    return 0;
}

// The returned pair is a temporary that dies at the end of this statement, after Clear has
// released the lock.
void Uninitialize() { GetState().Clear(); }

uint32_t Get(const std::string& path, std::u16string& value, Common::Error& error) {
    const std::string normalized = NormalizeSettingsPath(path);
    State& state = GetState();
    // Held until return, so the list cannot change during the loop; a source that called back into
    // this facade would meet the same mutex.
    Common::ScopedLock<Common::Mutex> lock(state.mutex);
    if (!state.initialized)
        Common::SafeAssert("Initialized && \"Settings not initialized!\"", kSource, 99);
    if (state.accessors.empty()) {
        error = Common::Error(kSettingsErrorNotInitialized, "Settings are not initialized.",
                              COMMON_ERROR_SITE(kSource, "Get", 102));
        return error.GetCode();
    }
    for (size_t i = 0; i < state.accessors.size(); ++i) {
        ConstAccessor& accessor = *state.accessors[i];
        // Each failure overwrites the previous one, so after the loop `error` is that of the last
        // source.
        error = accessor.Get(normalized, value);
        if (!error.Failed()) {
            Log(2, "[{0}::{1}] path: '{2}' value: '{3}'",
                {ClassName(accessor), "Get", normalized, Common::MakeUtf8String(value.c_str())});
            return 0;
        }
        const bool last = i + 1 == state.accessors.size();
        // The last source's failure is the final answer and gets level 4; earlier ones, which
        // another source may still make good, get level 1.
        Log(last ? 4 : 1, "[Error] path: '{0}' error: {1}",
            {normalized, Common::MakeUtf8String(error.GetText().c_str())});
    }
    return error.GetCode();
}

}  // namespace Settings
