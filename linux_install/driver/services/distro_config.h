// The distribution rules of "def_config": for each distribution name, the file whose first lines
// identify it, the text to look for there and the flags that switch the installer's
// distribution-specific behaviour. One setting per line:
//   # comment
//   <name>.file=<path>
//   <name>.substr=<text>
//   <name>.flags=<flag> | <flag>, <flag>
// Names, parameters and flag names are compared without regard to case.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"

// The distribution flags besides the engine's own two (engine_services.h).
constexpr uint32_t LV_DEFAULT = 0;
constexpr uint32_t LV_MANUAL = 0x1;
constexpr uint32_t LV_BROKEN_AUTOINSTALL = 0x2;
constexpr uint32_t LV_VIRTUOZZO = 0x4;
constexpr uint32_t LV_FORCE_CPIO = 0x8;
constexpr uint32_t LV_CONFIG_FROM_BOOT = 0x10;
constexpr uint32_t LV_TUNE_CJK_TERMINAL = 0x20;
constexpr uint32_t LV_DKMS_NO_CLEAN_KERNEL = 0x80;
constexpr uint32_t LV_KERNEL_SRC_IN_SOURCE = 0x100;
constexpr uint32_t LV_USE_CIFS_MOUNT = 0x800;
constexpr uint32_t LV_UTF8_CHECK = 0x1000;
constexpr uint32_t LV_DKMS_EXPLICIT_MODULES_DIR_KERNEL = 0x2000;
constexpr uint32_t LV_VIRTUOZZO_LINUX = 0x4000;

struct DistroRule {
    std::string name;
    std::optional<std::string> file;
    std::optional<std::string> substr;
    uint32_t flags = 0;
};

// The rules in the order their names first appear.
using DistroRuleTable = std::vector<DistroRule>;

// Takes one line into the table. A setting of a name the table lacks appends a rule for it; a
// later setting replaces an earlier one of the same name and parameter. Lines that are empty,
// comments or without "=" are skipped; an empty value, an unknown parameter and an unknown flag
// are logged at error level ("bad value: %s=%s", "unknown parameter: %s", "unknown flag: %s").
void ReadDistroConfigLine(DistroRuleTable& table, const char* line);
// Takes every line of the stream, longer lines in pieces of 4095 bytes.
void ReadDistroConfig(DistroRuleTable& table, FILE* stream);
