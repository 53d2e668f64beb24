// The reader of the distribution rules.
#include "linux_install/driver/services/distro_config.h"

#include <cstring>

#include "linux_install/engine/installer_log.h"

namespace {

constexpr size_t kLineChunk = 4096;

struct FlagName {
    const char* name;
    uint32_t value;
};

// LV_DEFAULT is 0, so naming it in a rule sets no bit; the entry only keeps the name from being
// logged as unknown.
const FlagName kFlagNames[] = {
    {"LV_DEFAULT", LV_DEFAULT},
    {"LV_MANUAL", LV_MANUAL},
    {"LV_BROKEN_AUTOINSTALL", LV_BROKEN_AUTOINSTALL},
    {"LV_VIRTUOZZO", LV_VIRTUOZZO},
    {"LV_FORCE_CPIO", LV_FORCE_CPIO},
    {"LV_CONFIG_FROM_BOOT", LV_CONFIG_FROM_BOOT},
    {"LV_TUNE_CJK_TERMINAL", LV_TUNE_CJK_TERMINAL},
    {"LV_DKMS_NO_CLEAN_KERNEL", LV_DKMS_NO_CLEAN_KERNEL},
    {"LV_KERNEL_SRC_IN_SOURCE", LV_KERNEL_SRC_IN_SOURCE},
    {"LV_DEEP_RPMDB_CHECK", LV_DEEP_RPMDB_CHECK},
    {"LV_USE_YUM_INSTALL", LV_USE_YUM_INSTALL},
    {"LV_USE_CIFS_MOUNT", LV_USE_CIFS_MOUNT},
    {"LV_UTF8_CHECK", LV_UTF8_CHECK},
    {"LV_DKMS_EXPLICIT_MODULES_DIR_KERNEL", LV_DKMS_EXPLICIT_MODULES_DIR_KERNEL},
    {"LV_VIRTUOZZO_LINUX", LV_VIRTUOZZO_LINUX},
};

// Bytes outside A to Z, those of UTF-8 sequences included, pass unchanged and so must match
// exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Without regard to the case of ASCII letters, whatever the locale.
bool EqualIgnoringCase(const std::string& a, const char* b) {
    const size_t length = strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The reference points into the vector and holds only until the next append, so it must be used
// before another line is taken in. A new rule keeps the spelling of its first appearance.
DistroRule& FindOrAppend(DistroRuleTable& table, const std::string& name) {
    for (DistroRule& rule : table) {
        if (EqualIgnoringCase(rule.name, name.c_str())) return rule;
    }
    table.push_back(DistroRule{name, std::nullopt, std::nullopt, 0});
    return table.back();
}

// Each separator ends a token, so "LV_MANUAL | LV_FORCE_CPIO" yields the two names with two empty
// tokens between them, which are skipped, and the result is 0x1 | 0x8 = 0x9. An unknown name is
// logged and the others still count.
uint32_t ReadFlags(const std::string& value) {
    uint32_t flags = 0;
    size_t start = 0;
    // When start equals the size the token is empty, and end + 1 then lies past the size, which
    // ends the loop.
    while (start <= value.size()) {
        size_t end = value.find_first_of(" |,", start);
        if (end == std::string::npos) end = value.size();
        const std::string token = value.substr(start, end - start);
        start = end + 1;
        if (token.empty()) continue;
        const FlagName* known = nullptr;
        for (const FlagName& flag : kFlagNames) {
            if (EqualIgnoringCase(token, flag.name)) known = &flag;
        }
        if (known != nullptr)
            flags |= known->value;
        else
            InstallerLog::Error("unknown flag: %s\n", token.c_str());
    }
    return flags;
}

}  // namespace

void ReadDistroConfigLine(DistroRuleTable& table, const char* line) {
    while (IsBlank(*line)) ++line;
    if (*line == '\0' || *line == '#' || *line == '\n' || *line == '\r') return;
    // The first "=" divides the line, so a value may contain more of them.
    const char* equals = strchr(line, '=');
    if (equals == nullptr) return;

    const std::string key(line, equals);
    const char* value_start = equals + 1;
    while (IsBlank(*value_start)) ++value_start;
    std::string value = value_start;
    const size_t last = value.find_last_not_of(" \t\n\r");
    // This drops trailing blanks and the line end that fgets keeps, while blanks inside the value
    // stay. With nothing else in it the value becomes empty and is refused below.
    value.erase(last == std::string::npos ? 0 : last + 1);
    if (value.empty()) {
        InstallerLog::Error("bad value: %s=%s\n", key.c_str(), value.c_str());
        return;
    }

    // The first dot ends the name: "a.b.file=x" sets the parameter "b.file" of "a", which is
    // unknown.
    const size_t dot = key.find('.');
    if (dot == std::string::npos) {
        if (!EqualIgnoringCase(key, "distr"))
            InstallerLog::Error("unknown parameter: %s\n", key.c_str());
        return;
    }
    // The rule is found or made before the parameter is examined, so an unknown parameter can
    // still add a name to the table, with file and substr unset and flags 0.
    DistroRule& rule = FindOrAppend(table, key.substr(0, dot));
    const std::string parameter = key.substr(dot + 1);
    if (EqualIgnoringCase(parameter, "file"))
        rule.file = value;
    else if (EqualIgnoringCase(parameter, "substr"))
        rule.substr = value;
    else if (EqualIgnoringCase(parameter, "flags"))
        rule.flags = ReadFlags(value);
    else
        InstallerLog::Error("unknown parameter: %s\n", parameter.c_str());
}

void ReadDistroConfig(DistroRuleTable& table, FILE* stream) {
    char line[kLineChunk];
    while (fgets(line, sizeof line, stream) != nullptr) ReadDistroConfigLine(table, line);
}
