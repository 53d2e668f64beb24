#include "schedule/linux/lib/civil_time.h"

#include <ctime>

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// The local time of the point `seconds` as civil seconds.
bool Local(int64_t seconds, int64_t& civil) {
    const time_t at = static_cast<time_t>(seconds);
    tm broken{};
    if (localtime_r(&at, &broken) == nullptr) return false;
    civil = seconds + broken.tm_gmtoff;
    return true;
}

}  // namespace

int64_t DaysFromCivil(int64_t year, unsigned month, int64_t day) {
    // Counted from 1 March, so that the leap day ends a year.
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = FloorDiv(y, 400);
    const int64_t year_of_era = y - era * 400;
    const int64_t shifted_month = month > 2 ? month - 3 : month + 9;
    const int64_t day_of_year = (153 * shifted_month + 2) / 5;
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468 + (day - 1);
}

CivilDate CivilFromDays(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t day_of_era = z - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const auto month =
        static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    return {year_of_era + era * 400 + (month <= 2), month, day};
}

unsigned WeekdayFromDays(int64_t days) {
    return static_cast<unsigned>(FloorMod(days + 4, 7));  // 1970-01-01: Thursday
}

unsigned DaysInMonth(int64_t year, unsigned month) {
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

bool LocalToSeconds(int64_t civil, int64_t& seconds) {
    // The offsets on either side of a change near `civil`: the one a day before, and the one
    // that the first guess meets.
    int64_t local = 0;
    if (!Local(civil - kSecondsPerDay, local)) return false;
    const int64_t before = local - (civil - kSecondsPerDay);
    const int64_t first = civil - before;
    int64_t first_local = 0;
    if (!Local(first, first_local)) return false;
    int64_t other_offset = 0;
    if (first_local == civil) {
        // A solution; an earlier one exists only when the offset a day before it differs.
        int64_t earlier_local = 0;
        if (!Local(first - kSecondsPerDay, earlier_local)) return false;
        other_offset = earlier_local - (first - kSecondsPerDay);
        if (other_offset == before) {
            seconds = first;
            return true;
        }
    } else {
        other_offset = first_local - first;
    }
    const int64_t second = civil - other_offset;
    int64_t second_local = 0;
    if (!Local(second, second_local)) return false;
    if (second_local == civil && (first_local != civil || second < first)) {
        seconds = second;
        return true;
    }
    if (first_local == civil) {
        seconds = first;
        return true;
    }
    // Skipped by a change: read with the offset before it, the smaller of the two.
    seconds = first > second ? first : second;
    return true;
}
