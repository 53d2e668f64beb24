/*
 * Reads a number as plain digits first and, if characters are left over, as a size.
 */
#include "processor/formaters_holder.h"
#include "processor/variant.h"

namespace Processor {

bool ParseNumberText(const String& text, double* value) {
    String trimmed(text);
    trimmed.trim();
    // Refuses a leading sign, which the decimal parser itself would accept.
    if (trimmed.isEmpty() || trimmed.charAt(0) < u'0' || trimmed.charAt(0) > u'9') return false;
    const RefPtr<FormatersHolder> formats = GetFormatersHolder();
    int32_t taken = 0;
    *value = formats->GetDecimalFormat().Parse(text, &taken);
    if (taken == trimmed.length()) return true;
    *value = formats->GetSizeFormat().Parse(text, &taken, kSizeBytes);
    return taken == trimmed.length();
}

}  // namespace Processor
