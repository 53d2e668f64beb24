/*
 * Converts numbers, flag words and UTF-16 names to small strings, without shared state.
 */
#include "schedule/linux/lib/scheduler_text.h"

#include <cstdio>

namespace {

// Bit 0x1 first.
constexpr const char* kFlagNames[32] = {
    "ENABLED",        "AUTODELETE",  "ONCE",           "EXECUTED",        "TIME",
    "LOGON",          "RESERVED1",   "OR_LATER",       "STARTUP",         "SHUTDOWN",
    "ACCOUNT",        "HIDDEN",      "RESERVED2",      "WAIT_SHUTDOWN",   "TEMPORARY",
    "TOKEN",          "RESERVED3",   "RESERVED4",      "RESERVED5",       "RESERVED6",
    "RESERVED7",      "RESERVED8",   "NO_WAIT_LOGOFF", "RESERVED9",       "USE_SHOW_WINDOW",
    "DELAY_OR_LOGON", "REBOOT",      "ONCE_DAY_RUN",   "DEFAULT_PROFILE", "NO_ROAM_PROFILE",
    "JOIN_EXEC_APP",  "LOCAL_SYSTEM"};

}  // namespace

std::string UnsignedText(uint32_t value) {
    // The longest texts, "4294967295" here and "-2147483648" in SignedText, need 11 and 12 bytes
    // with the final zero.
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return text;
}

std::string SignedText(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

std::string FlagsToString(uint32_t flags) {
    std::string names;
    // Bit numbers index the name table directly: 0x5 has bits 2 and 0 set and gives "ONCE
    // ENABLED".
    for (int bit = 31; bit >= 0; --bit) {
        if ((flags & (uint32_t{1} << bit)) == 0) continue;
        if (!names.empty()) names += ' ';
        names += kFlagNames[bit];
    }
    return names;
}

std::string NarrowCopy(const char16_t* text, size_t length) {
    std::string narrow(length, '\0');
    // Units above 0xFF lose their high byte, so 0x0141 becomes 'A'. Zero units are copied too, as
    // the length alone decides.
    for (size_t i = 0; i < length; ++i) narrow[i] = static_cast<char>(text[i] & 0xFF);
    return narrow;
}

std::u16string FieldText(const char16_t* field, size_t capacity) {
    // The capacity is tested before the unit is read, so a field without a zero is not read past
    // its end.
    size_t length = 0;
    while (length < capacity && field[length] != 0) ++length;
    return std::u16string(field, length);
}
