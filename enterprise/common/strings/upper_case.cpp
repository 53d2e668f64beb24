/*
 * Upper-cases a copy of the text held in an ICU string.
 */
#include "enterprise/common/strings/upper_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace Common {

bool ToUpperCase(std::u16string& text) {
    icu::UnicodeString unicode(text.data(), static_cast<int32_t>(text.size()));
    unicode.toUpper(icu::Locale::getRoot());
    // Checked before the assignment, so a failure leaves text untouched.
    if (unicode.isBogus()) return false;
    text.assign(unicode.getBuffer(), static_cast<size_t>(unicode.length()));
    return true;
}

}  // namespace Common
