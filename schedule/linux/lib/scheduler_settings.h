// The scheduler's settings, read once per process from the registry, local machine root:
// key "Software\Veltran\Schedule2" with the values UnixGroup, LogFlags, LogLevel and
// UseSelectInsteadOfPoll, and the substitutions, every string value of its subkey "Substitute".
// Only values stored as strings count; numbers are read from decimal text.
#pragma once

#include <cstdint>
#include <string>

// Loads the settings unless they are loaded (a registry that cannot be opened leaves the
// defaults and is tried again next time). Every getter calls it first.
void LoadSchedulerSettings();

// The group of the scheduler's users ("veltran").
std::string GetUnixGroup();
// Which lines the log writes (0xffff: every flag mask).
int32_t GetLogFlags();
// The highest level the log writes (0: none).
int32_t GetLogLevel();
bool GetUseSelectInsteadOfPoll();

// Appends `text` to `output` with each reference "*NAME*" replaced by the expansion of NAME's
// substitution and each "**" by "*"; `depth` counts the expansions above (0 for a caller).
// Answers 0, or 15003 for an unknown name, a reference without its closing star or an expansion
// deeper than 255 (`output` then holds what was expanded before). A null text answers 0.
uint32_t GetSubstitute(const char16_t* text, std::u16string& output, int depth = 0);
