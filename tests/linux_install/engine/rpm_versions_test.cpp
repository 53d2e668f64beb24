/*
 * Checks RPM version ordering and conflict ranges through two tables. CompareRpmVersions orders
 * two version strings as -1, 0 or 1, and IsInRpmRange tells whether an installed
 * "epoch:version-release" lies in the range given by flag bits and a version.
 */
#include "linux_install/engine/rpm_versions.h"

#include <gtest/gtest.h>

namespace {

TEST(RpmVersionsTest, ComparesAsRpmDoes) {
    struct Case {
        const char* left;
        const char* right;
        int order;
    };
    // Runs of digits compare as numbers, so 1.10 is above 1.9 and 1.05 equals 1.5. The last row
    // has more digits than a 64-bit integer can hold.
    const Case kCases[] = {
        {"1.0", "1.0", 0},
        {"1.0", "2.0", -1},
        {"2.0", "1.0", 1},
        {"1.10", "1.9", 1},
        {"1.05", "1.5", 0},
        {"1.0", "1.0.1", -1},
        {"1.0a", "1.0", 1},
        {"1.0", "1.0b", -1},
        {"a", "1", -1},
        {"1", "a", 1},
        {"1.0~rc1", "1.0", -1},
        {"1.0~rc1", "1.0~rc2", -1},
        {"1.0^git1", "1.0", 1},
        {"1.0^git1", "1.0.1", -1},
        {"1_0", "1.0", 0},
        {"2.6.32", "2.6.4", 1},
        {"abc", "abd", -1},
        {"", "", 0},
        {"10000000000000000000001", "9", 1},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(CompareRpmVersions(c.left, c.right), c.order) << c.left << " vs " << c.right;
        // Swapping the sides must flip the sign, so each row also tests its mirror image.
        EXPECT_EQ(CompareRpmVersions(c.right, c.left), -c.order) << c.right << " vs " << c.left;
    }
}

TEST(RpmVersionsTest, AConflictRangeHoldsOnlyTheVersionsItNames) {
    // The bits combine: kLess | kEqual is 10 and means "at most". Flags with none of the three
    // bits, like 0x1000000, set no bound.
    constexpr uint32_t kLess = 2, kGreater = 4, kEqual = 8;
    struct Case {
        const char* installed;
        uint32_t flags;
        const char* version;
        bool in_range;
    };
    // An epoch of "(none)" ranks below epoch 1, so 9.0-1 is less than 1:1.0.
    const Case kCases[] = {
        {"(none):3.0-1", kLess, "2", false},  // "Conflicts: foo < 2" keeps foo 3.0
        {"(none):1.5-1", kLess, "2", true},
        {"(none):2-7", kLess, "2", false},
        {"(none):2-7", kLess | kEqual, "2", true},  // no release in the range: any release
        {"(none):2-7", kLess | kEqual, "2-6", false},
        {"(none):2-5", kLess | kEqual, "2-6", true},
        {"(none):3.0-1", kGreater, "2", true},
        {"(none):3.0-1", kEqual, "3.0", true},
        {"1:1.0-1", kLess, "2", false},  // an epoch outweighs the version
        {"(none):9.0-1", kLess, "1:1.0", true},
        {"0:9.0-1", kGreater | kEqual, "0:9.0-1", true},
        {"(none):3.0-1", 0, "", true},  // a conflict without a version names every version
        {"(none):3.0-1", 0x1000000, "", true},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(IsInRpmRange(c.installed, c.flags, c.version), c.in_range)
            << c.installed << " flags " << c.flags << " " << c.version;
}

}  // namespace
