/*
 * Turns the leading number of a text into a clamped integer in one forward pass, without a failure
 * result.
 */
#include "processor/format/decimal_prefix.h"

#include <algorithm>

namespace Processor {

namespace {

bool IsAsciiSpace(UChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

int64_t ReadDecimalPrefix(const String& text) {
    const int32_t length = text.length();
    int32_t at = 0;
    while (at < length && IsAsciiSpace(text.charAt(at))) ++at;
    bool negative = false;
    if (at < length && (text.charAt(at) == u'+' || text.charAt(at) == u'-')) {
        negative = text.charAt(at) == u'-';
        ++at;
    }
    int64_t value = 0;
    for (; at < length && text.charAt(at) >= u'0' && text.charAt(at) <= u'9'; ++at) {
        // Before each step value is at most 2^32, so value * 10 + 9 stays far inside int64_t
        // however many digits follow.
        value = std::min<int64_t>(value * 10 + (text.charAt(at) - u'0'), INT64_C(1) << 32);
    }
    return negative ? -value : value;
}

}  // namespace Processor
