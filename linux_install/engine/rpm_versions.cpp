/*
 * Decides whether an installed version lies in a range given by sense bits and a version text.
 * IsInRpmRange gets an order from CompareRpmEvr, which cuts both texts with SplitEvr and compares
 * epochs, then versions, then releases, going on only while the parts are equal. Each part goes
 * through CompareRpmVersions, which walks both texts side by side, one run of digits or letters at
 * a time. No state is kept between calls.
 */
#include "linux_install/engine/rpm_versions.h"

#include <cctype>

namespace {

constexpr uint32_t kSenseLess = 0x02;
constexpr uint32_t kSenseGreater = 0x04;
constexpr uint32_t kSenseEqual = 0x08;

// The casts matter because the ctype functions are undefined for negative values, which a plain
// char above 127 can be.
bool IsAlnum(char c) { return isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsAlpha(char c) { return isalpha(static_cast<unsigned char>(c)) != 0; }

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// has_release tells "no release" from an empty one: "1.0" leaves it false, "1.0-" sets it with an
// empty release.
struct Evr {
    std::string epoch;
    std::string version;
    std::string release;
    bool has_release = false;
};

// "2:1.4-3.el7" gives epoch "2", version "1.4" and release "3.el7". The last dash is the cut, so
// earlier dashes stay in the version.
Evr SplitEvr(const std::string& text) {
    Evr evr;
    size_t start = 0;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        evr.epoch = text.substr(0, colon);
        start = colon + 1;
    }
    if (evr.epoch == "(none)") evr.epoch.clear();
    if (evr.epoch.empty()) evr.epoch = "0";
    const size_t dash = text.rfind('-');
    // A dash before the colon belongs to the epoch; without this test, dash - start would wrap
    // around.
    if (dash != std::string::npos && dash >= start) {
        evr.version = text.substr(start, dash - start);
        evr.release = text.substr(dash + 1);
        evr.has_release = true;
    } else {
        evr.version = text.substr(start);
    }
    return evr;
}

}  // namespace

int CompareRpmVersions(const std::string& left, const std::string& right) {
    if (left == right) return 0;
    size_t a = 0;
    size_t b = 0;
    const size_t a_end = left.size();
    const size_t b_end = right.size();
    // Past the end this yields '\0', so the tilde and caret tests below need no bounds check of
    // their own.
    auto at = [](const std::string& text, size_t i) { return i < text.size() ? text[i] : '\0'; };
    while (a < a_end || b < b_end) {
        while (a < a_end && !IsAlnum(left[a]) && left[a] != '~' && left[a] != '^') ++a;
        while (b < b_end && !IsAlnum(right[b]) && right[b] != '~' && right[b] != '^') ++b;
        // A tilde sorts before everything, even the end.
        if (at(left, a) == '~' || at(right, b) == '~') {
            // "1.0~rc1" against "1.0": the left stands at the tilde and the right at its end, so
            // the result is -1.
            if (at(left, a) != '~') return 1;
            if (at(right, b) != '~') return -1;
            ++a;
            ++b;
            continue;
        }
        // A caret sorts after the end but before everything else.
        if (at(left, a) == '^' || at(right, b) == '^') {
            // "1.0^a" is newer than "1.0", whose text has ended, but older than "1.0.1", which
            // goes on with a digit.
            if (a == a_end) return -1;
            if (b == b_end) return 1;
            if (left[a] != '^') return 1;
            if (right[b] != '^') return -1;
            ++a;
            ++b;
            continue;
        }
        if (a == a_end || b == b_end) break;
        size_t a_stop = a;
        size_t b_stop = b;
        const bool numeric = IsDigit(left[a]);
        auto same_kind = numeric ? IsDigit : IsAlpha;
        while (a_stop < a_end && same_kind(left[a_stop])) ++a_stop;
        while (b_stop < b_end && same_kind(right[b_stop])) ++b_stop;
        // The left run sets the kind and is never empty, so an empty right run means the kinds
        // differ. Digits beat letters: "1.5" is newer than "1.a".
        if (b_stop == b) return numeric ? 1 : -1;
        std::string one = left.substr(a, a_stop - a);
        std::string two = right.substr(b, b_stop - b);
        if (numeric) {
            // Without leading zeros the longer number is the larger, so numbers of any length
            // compare without overflow: "10" beats "9" by length, and "007" equals "7". A run of
            // zeros becomes empty.
            one.erase(0, one.find_first_not_of('0') == std::string::npos
                             ? one.size()
                             : one.find_first_not_of('0'));
            two.erase(0, two.find_first_not_of('0') == std::string::npos
                             ? two.size()
                             : two.find_first_not_of('0'));
            if (one.size() != two.size()) return one.size() > two.size() ? 1 : -1;
        }
        const int order = one.compare(two);
        if (order != 0) return Sign(order);
        a = a_stop;
        b = b_stop;
    }
    // Trailing separators were skipped in the loop, so "1.0." equals "1.0". Otherwise the text
    // with something left is newer, as "1.0.1" is against "1.0".
    if (a >= a_end && b >= b_end) return 0;
    return a >= a_end ? -1 : 1;
}

int CompareRpmEvr(const std::string& left, const std::string& right) {
    const Evr one = SplitEvr(left);
    const Evr two = SplitEvr(right);
    int order = CompareRpmVersions(one.epoch, two.epoch);
    if (order == 0) order = CompareRpmVersions(one.version, two.version);
    // A range that names only "1.4" therefore compares equal to an installed "1.4-3", whatever its
    // release.
    if (order == 0 && one.has_release && two.has_release)
        order = CompareRpmVersions(one.release, two.release);
    return order;
}

bool IsInRpmRange(const std::string& installed, uint32_t flags, const std::string& version) {
    if ((flags & (kSenseLess | kSenseGreater | kSenseEqual)) == 0 || version.empty()) return true;
    const int order = CompareRpmEvr(installed, version);
    // With flags 10 (less or equal), installed "1.4-3" and version "1.4", the order is 0 and the
    // equal bit makes the result true.
    return (order < 0 && (flags & kSenseLess) != 0) ||
           (order > 0 && (flags & kSenseGreater) != 0) ||
           (order == 0 && (flags & kSenseEqual) != 0);
}
