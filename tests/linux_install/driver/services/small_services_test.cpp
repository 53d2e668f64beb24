// The driver services that are small enough to share one file: temporary paths, the
// program's path, the product records, error texts and invariant texts.
#include <gtest/gtest.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "core/common/error.h"
#include "linux_install/driver/registration_services.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives each test a fake driver of its own, which lives from before the test body until after it.
class SmallServicesTest : public ::testing::Test {
protected:
    test_support::FakeDriverScope driver_;
};

TEST_F(SmallServicesTest, TemporaryPathsFollowTheTmpDirOption) {
    // The name is only joined to the directory: the X characters stay as they are, for the caller
    // to fill in.
    EXPECT_EQ(MakeTempFilePath("mvsetup.XXXXXX"), "/var/tmp/mvsetup.XXXXXX");
    Options::tmpDir = "/srv/scratch";
    EXPECT_EQ(MakeTempFilePath("RPMS.XXXXXX"), "/srv/scratch/RPMS.XXXXXX");
}

TEST_F(SmallServicesTest, TheProgramPathIsResolvedAndArgv0BecomesItsBaseName) {
    test_support::TempDir dir;
    const std::string program = dir.WriteFile("mvsetup", "");
    char resolved[PATH_MAX];
    // The expected path goes through realpath as well, because the temporary directory may itself
    // lie behind a symbolic link.
    ASSERT_NE(realpath(program.c_str(), resolved), nullptr);
    std::string through_dots = dir.path() + "/./mvsetup";
    // argv[0] points into the string's own buffer, so the string has to outlive the calls and
    // checks that use it.
    char* argv[] = {&through_dots[0], nullptr};
    ResolveProgramPath(argv);
    EXPECT_EQ(GetProgramFullPath(), resolved);
    EXPECT_STREQ(argv[0], "mvsetup");

    // A name that does not resolve is kept as it was given.
    std::string missing = "missing/linux_agent.inst";
    argv[0] = &missing[0];
    ResolveProgramPath(argv);
    EXPECT_EQ(GetProgramFullPath(), "missing/linux_agent.inst");
    EXPECT_STREQ(argv[0], "linux_agent.inst");
}

TEST_F(SmallServicesTest, ProductRecordsAsText) {
    struct Case {
        ProductInfo info;
        std::string text;
    };
    // QB_UNKNOWN is a kind with a name of its own, whereas numbers outside the known kinds, such
    // as 7 and -1, give an empty text.
    const Case cases[] = {
        {GetThisProductInfo(), "QB_CLOUD 12.5.12420"},
        {{QB_NONE, 0, 0, 0}, "QB_NONE 0.0.0"},
        {{QB_ADVANCED, 11, 7, 50064}, "QB_ADVANCED 11.7.50064"},
        {{QB_UNKNOWN, 0, 0, 0}, "QB_UNKNOWN 0.0.0"},
        {{7, 1, 2, 3}, ""},
        {{-1, 1, 2, 3}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ProductInfoToString(c.info), c.text) << c.text;
}

TEST_F(SmallServicesTest, AnUpgradeNeedsADifferentInstalledProduct) {
    const ProductInfo self = GetThisProductInfo();
    struct Case {
        ProductInfo installed;
        bool upgrade;
    };
    // Either a different version or a different kind makes an upgrade: QB_ADVANCED 12.5.12420
    // differs from this product only in its kind. QB_NONE means that there is nothing to upgrade,
    // while QB_UNKNOWN counts as a different product.
    const Case cases[] = {
        {{QB_NONE, 0, 0, 0}, false},      {self, false},
        {{QB_CLOUD, 12, 0, 11010}, true}, {{QB_ADVANCED, 12, 5, 12420}, true},
        {{QB_UNKNOWN, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        const InstallMode mode(c.installed, self, {"KeepwellAgent"}, false);
        EXPECT_EQ(mode.IsUpgrade(), c.upgrade) << ProductInfoToString(c.installed);
    }
}

TEST_F(SmallServicesTest, ErrorTextsAreUtf8) {
    // The message is given in UTF-16, where U+00FC is one unit; in UTF-8 it must become the two
    // bytes C3 BC.
    Common::Error error(0x1234, u"Fehler \u00FC", COMMON_ERROR_SITE("tests/x", "F", 3));
    const std::string text = ErrorToString(error);
    EXPECT_NE(text.find("Fehler \xC3\xBC"), std::string::npos) << text;
    // A default-constructed error stands for no error and still has a text.
    EXPECT_EQ(ErrorToString(Common::Error()), "Success");
}

// The comparison is exact: case counts, and so does a trailing blank.
TEST_F(SmallServicesTest, InvariantTextsCompareWithIcuStrings) {
    EXPECT_TRUE(EqualsInvariantText(icu::UnicodeString(u"--auto"), "--auto"));
    EXPECT_FALSE(EqualsInvariantText(icu::UnicodeString(u"--auto"), "--Auto"));
    EXPECT_FALSE(EqualsInvariantText(icu::UnicodeString(u"--auto "), "--auto"));
    EXPECT_TRUE(EqualsInvariantText(icu::UnicodeString(), ""));
    icu::UnicodeString bogus;
    // A bogus ICU string is a state apart from the empty one, and it must not equal a non-empty
    // text.
    bogus.setToBogus();
    EXPECT_FALSE(EqualsInvariantText(bogus, "x"));
}

}  // namespace
