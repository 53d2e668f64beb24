// The ICU defaults of the text library's tests: the locale en_US and the time zone of New York,
// set before main by every test program that includes this header. Expected texts of the
// locale's styles are made with ICU itself under these defaults.
#pragma once

#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace textfmt_tests {

inline constexpr char16_t kTestTimeZone[] = u"America/New_York";

inline const bool kIcuDefaultsSet = [] {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(kTestTimeZone));
    return U_SUCCESS(status);
}();

}  // namespace textfmt_tests
