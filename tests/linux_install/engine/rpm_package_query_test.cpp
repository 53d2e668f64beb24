/*
 * Checks how ReadRpmPackageFields fills an RpmPackageFields from the text of a package query. The
 * text opens with seven words, from the name to the size, goes on with the requirements up to a
 * bare dash, and ends with conflicts in groups of three: name, flags and version. One test reads
 * well-formed text, the other expects malformed text to be refused and the fields to be left
 * empty.
 */
#include "linux_install/engine/rpm_package_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

TEST(RpmPackageQueryTest, ReadsEveryFieldInItsPlace) {
    RpmPackageFields fields;
    ASSERT_TRUE(ReadRpmPackageFields(
        "'vt-app' 'It'\\''s the app' 'Line one.\n- not a marker' '2.1' '3' (none) 1500\n"
        "'vt-lib'\n'/bin/sh'\n-\n'aa;vt-old' 0 ''\n'vt-old' 2 '2'\n",
        fields));
    EXPECT_EQ(fields.texts[kPackageName], "vt-app");
    EXPECT_EQ(fields.texts[kPackageSummary], "It's the app");
    EXPECT_EQ(fields.texts[kPackageDescription], "Line one.\n- not a marker");
    EXPECT_EQ(fields.texts[kPackageVendor], "(none)");
    EXPECT_EQ(fields.size, 1500u);
    EXPECT_EQ(fields.requirements, (Strings{"vt-lib", "/bin/sh"}));
    EXPECT_EQ(fields.conflicts,
              (std::vector<PackageConflict>{{"aa;vt-old", 0, ""}, {"vt-old", 2, "2"}}));

    // The fields still hold the first read's lists, so empty lists here show that a read replaces
    // old entries instead of adding to them.
    ASSERT_TRUE(ReadRpmPackageFields("'n' '' '' '1' '1' (none) 0\n-\n", fields));
    EXPECT_TRUE(fields.requirements.empty());
    EXPECT_TRUE(fields.conflicts.empty());
}

TEST(RpmPackageQueryTest, RefusesOutputOfAnotherShapeAndKeepsNothing) {
    const char* const kOutputs[] = {
        "",
        "error: open of x.rpm failed",
        "'n' '' '' '1' '1' (none) 0\n'req'\n",             // no end of the requirements
        "'n' '' '' '1' '1' (none) '0'\n-\n",               // a quoted size
        "'n' '' '' '1' '1' (none) 0\n-\n'c' 0\n",          // a conflict cut short
        "'n' '' '' '1' '1' (none) 0\n-\n'c' '0' ''\n",     // quoted flags
        "'n' '' '' '1' '1' (none) 0\n-\n'c' 0 'unclosed",  // an open quote
    };
    for (const char* output : kOutputs) {
        SCOPED_TRACE(output);
        RpmPackageFields fields;
        // A nonzero start value lets the check below tell a cleared size from one that was not
        // touched.
        fields.size = 7;
        EXPECT_FALSE(ReadRpmPackageFields(output, fields));
        EXPECT_EQ(fields.size, 0u);
        EXPECT_TRUE(fields.texts[kPackageName].empty());
    }
}

}  // namespace
