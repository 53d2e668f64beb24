/*
 * Loads the scheduler's registry settings into one static record and answers them through getters.
 * Each getter calls LoadSchedulerSettings first, which reads the registry under the mutex and
 * returns at once when the record is already loaded. Changes in the registry therefore show only
 * after ForgetSchedulerSettings or in a new process. Values that are missing or not strings leave
 * their defaults in place.
 */
#include "schedule/linux/lib/scheduler_settings.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/common/registry/reg_key.h"
#include "core/common/registry/registry_root.h"
#include "core/common/static_mutex.h"
#include "core/common/unix/scoped_lock.h"
#include "enterprise/common/strings/utf8.h"
#include "schedule/linux/lib/scheduler_reset.h"
#include "schedule/linux/lib/scheduler_substitutions.h"

namespace {

// Registry paths are constants, not catalog texts: a language catalog cannot move them.
constexpr char16_t kSettingsKey[] = u"Software\\Veltran\\Schedule2";
constexpr char16_t kSubstituteKey[] = u"Software\\Veltran\\Schedule2\\Substitute";

struct Settings {
    bool loaded = false;
    std::string unix_group = "veltran";
    int32_t log_flags = 0xffff;
    int32_t log_level = 0;
    bool use_select = false;
    SubstitutionMap substitutions;
};

Common::StaticMutex g_settings_mutex;

Settings& State() {
    static Settings settings;
    return settings;
}

// The text of a string value, or false for a value of another type or one that cannot be read.
bool ReadString(Common::RegValue& value, std::u16string& text) {
    Common::RegistryValue data;
    // The type is checked before std::get, which would throw for another alternative. On failure
    // the caller's text stays as it was.
    if (value.GetValue(data).Failed() || data.index() != Common::kRegistryString) return false;
    text = std::get<std::u16string>(data);
    return true;
}

bool ReadString(Common::RegKey& key, const char16_t* name, std::u16string& text) {
    std::unique_ptr<Common::RegValue> value;
    return !key.OpenValue(name, value).Failed() && ReadString(*value, text);
}

// A decimal number as atoi reads it (leading blanks, a sign, digits; 0 without digits), held to
// the 32-bit range instead of overflowing.
int32_t DecimalText(const std::u16string& text) {
    // Only ASCII units reach isspace, whose argument must fit an unsigned char.
    size_t at = 0;
    while (at < text.size() && text[at] < 0x80 && std::isspace(static_cast<int>(text[at]))) ++at;
    const bool negative = at < text.size() && text[at] == u'-';
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) ++at;
    int64_t value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        value = value * 10 + (text[at] - u'0');
        // Stops as soon as the value is past the range, so that further digits cannot overflow 64
        // bits. The limit is one above the maximum because "-2147483648" needs 2147483648 before
        // its sign is applied. For "99999999999" the loop ends early and the answer is 2147483647.
        // "0x10" gives 0, as reading stops at the x.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) break;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

void ForgetSchedulerSettings() {
    Common::ScopedLock<Common::StaticMutex> lock(g_settings_mutex);
    State() = Settings();
}

void LoadSchedulerSettings() {
    Common::ScopedLock<Common::StaticMutex> lock(g_settings_mutex);
    Settings& settings = State();
    if (settings.loaded) return;
    settings.unix_group = "veltran";
    settings.log_flags = 0xffff;
    settings.use_select = false;
    std::unique_ptr<Common::RegKey> root;
    // loaded stays false here, so the next getter tries again and meanwhile answers the defaults.
    if (Common::RegistryOpenRootKey(Common::HKEY_LOCAL_MACHINE, root).Failed()) return;

    std::unique_ptr<Common::RegKey> substitute;
    if (!root->OpenSubkey(kSubstituteKey, substitute).Failed()) {
        if (auto values = substitute->EnumValues()) {
            for (; values->IsValid(); values->Next()) {
                std::unique_ptr<Common::RegValue> value = values->Open();
                std::u16string name, text;
                if (value != nullptr && !value->GetName(name).Failed() && ReadString(*value, text))
                    settings.substitutions.emplace(name, text);
            }
        }
    }
    std::unique_ptr<Common::RegKey> key;
    // A missing key is no failure: the defaults stand and the settings still count as loaded.
    if (!root->OpenSubkey(kSettingsKey, key).Failed()) {
        std::u16string text;
        if (ReadString(*key, u"UnixGroup", text))
            settings.unix_group = Common::MakeUtf8String(text.c_str());
        if (ReadString(*key, u"LogFlags", text)) settings.log_flags = DecimalText(text);
        if (ReadString(*key, u"LogLevel", text)) settings.log_level = DecimalText(text);
        // Text without a leading number, such as "yes", reads as 0 and so means false.
        if (ReadString(*key, u"UseSelectInsteadOfPoll", text))
            settings.use_select = DecimalText(text) != 0;
    }
    // Set last, once both keys have been tried.
    settings.loaded = true;
}

std::string GetUnixGroup() {
    LoadSchedulerSettings();
    return State().unix_group;
}

int32_t GetLogFlags() {
    LoadSchedulerSettings();
    return State().log_flags;
}

int32_t GetLogLevel() {
    LoadSchedulerSettings();
    return State().log_level;
}

bool GetUseSelectInsteadOfPoll() {
    LoadSchedulerSettings();
    return State().use_select;
}

// Answers a reference into the static record, not a copy; ForgetSchedulerSettings replaces the
// entries behind it.
const SubstitutionMap& GetSubstitutions() {
    LoadSchedulerSettings();
    return State().substitutions;
}
