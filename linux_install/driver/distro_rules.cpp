/*
 * Finds the running distribution by testing each rule's text against its file, and keeps the rule
 * table and the index of the match in one process-wide state. DetectDistro loads the table through
 * DistroTable when it is first needed, then searches it; DistroFlags goes through that detection.
 * GetDistroName only reads the stored result, so a detection must have succeeded before it has a
 * name to give.
 */
#include "linux_install/driver/distro_rules.h"

#include <unistd.h>

#include <cstring>

#include "linux_install/driver/distro_rules_detail.h"
#include "linux_install/driver/services/temp_path.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/system_paths.h"

namespace {

// Only this much of each of the first two lines of an identifying file is looked at.
constexpr int kIdentifyingLine = 128;
constexpr int kIdentifyingLines = 2;
// The largest size_t, which no table index reaches.
constexpr size_t kNotDetected = static_cast<size_t>(-1);

struct DistroState {
    DistroRuleTable table;
    bool parsed = false;
    size_t detected = kNotDetected;
};

DistroState& State() {
    static DistroState state;
    return state;
}

// A rule needs both its file and its text to name a distribution.
bool IsComplete(const DistroRule& rule) { return rule.file && rule.substr; }

// A file that cannot be opened counts as no match, so the search moves on to the next rule.
bool Matches(const DistroRule& rule) {
    FILE* file = fopen(SystemPath(*rule.file).c_str(), "re");
    if (file == nullptr) return false;
    bool found = false;
    char line[kIdentifyingLine];
    for (int read = 0; read < kIdentifyingLines && !found; ++read) {
        if (fgets(line, sizeof line, file) == nullptr) break;
        found = strstr(line, rule.substr->c_str()) != nullptr;
    }
    fclose(file);
    return found;
}

}  // namespace

namespace Driver::detail {

// Pointers handed out earlier by DetectDistro or GetDistroName point into the old table and must
// not be used after this.
void ForgetDistroForTesting() { State() = DistroState(); }

}  // namespace Driver::detail

void DistroTable() {
    const std::string path = ExtractDataFile(GetInstallerTempDir().c_str(), "def_config", nullptr);
    FILE* file = fopen(path.c_str(), "re");
    if (file != nullptr) {
        ReadDistroConfig(State().table, file);
        fclose(file);
    }
    unlink(path.c_str());
}

const DistroRule* DetectDistro() {
    DistroState& state = State();
    if (!state.parsed) {
        try {
            DistroTable();
        } catch (const Error& error) {
            const char* text = error.GetDescription();
            InstallerLog::Error("failed to get linux version: %s", text != nullptr ? text : "");
            return nullptr;
        }
        // Reached only when DistroTable did not throw, so a failed extraction is retried. A copy
        // that could not be opened still counts as parsed.
        state.parsed = true;
    }
    if (state.detected != kNotDetected) return &state.table[state.detected];

    for (size_t i = 0; i < state.table.size(); ++i) {
        const DistroRule& rule = state.table[i];
        if (!IsComplete(rule)) {
            InstallerLog::Error("Broken linux description: %s", rule.name.c_str());
            // An incomplete rule is skipped before Matches, which dereferences both its file and
            // its text.
            continue;
        }
        if (!Matches(rule)) continue;
        // The index is kept, so later calls return above without opening files again.
        state.detected = i;
        InstallerLog::Info("%s system detected, flags = %d", rule.name.c_str(),
                           static_cast<int>(rule.flags));
        return &rule;
    }
    InstallerLog::Info("Unknown system detected");
    return nullptr;
}

// One shared bit is enough: flags 4 asked with bits 6 give true. An unknown distribution gives
// false for any bits.
bool DistroFlags(uint32_t bits) {
    const DistroRule* rule = DetectDistro();
    return rule != nullptr && (rule->flags & bits) != 0;
}

// Starts no detection itself; the result is null until one has matched, and otherwise points into
// the table's own string.
const char* GetDistroName() {
    const DistroState& state = State();
    return state.detected != kNotDetected ? state.table[state.detected].name.c_str() : nullptr;
}
