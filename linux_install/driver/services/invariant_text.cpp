/*
 * Compares a Unicode string with null-terminated text in ICU's invariant characters.
 */
#include <unicode/unistr.h>

#include "linux_install/driver/engine_services.h"

bool EqualsInvariantText(const icu::UnicodeString& text, const char* narrow) {
    return text == icu::UnicodeString(narrow, -1, US_INV);
}
