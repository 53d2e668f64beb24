// The settings facade over the registry.
#include "enterprise/common/settings/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common/registry/registry_errors.h"
#include "core/common/registry/registry_helpers.h"
#include "enterprise/common/settings/settings_errors.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/assert_capture.h"

namespace {

using Common::HKEY_LOCAL_MACHINE;
using Common::RegistryValue;

// The source name, without extension, that the facade's assert reports are expected to carry. The
// last test compares it together with line numbers.
constexpr char kSource[] = "enterprise/common/settings/settings";
constexpr char16_t kSettingsKey[] = u"Software\\Veltran\\Keepwell\\Settings";

// Gives each test two registry values of different types and freshly initialized settings. The
// settings are reached through static calls, so their state outlives the fixture object and has to
// be taken down again.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT leaves SetUp at once, so Initialize is not reached without the values in
        // place.
        ASSERT_FALSE(Common::RegistrySetValue(HKEY_LOCAL_MACHINE, kSettingsKey, u"ZVSHttpPort",
                                              RegistryValue(u"9877"))
                         .Failed());
        // Same digits, but stored as a 32-bit number: reading it must fail with a type mismatch,
        // not convert it to text.
        ASSERT_FALSE(Common::RegistrySetValue(HKEY_LOCAL_MACHINE, kSettingsKey, u"Number",
                                              RegistryValue(uint32_t{9877}))
                         .Failed());
        // Starts with 1 instead of a default error, so that the check below notices if a
        // successful Initialize leaves the old error in place.
        Common::Error error(1, COMMON_ERROR_SITE("test", "SetUp", 1));
        EXPECT_EQ(Settings::Initialize(error), 0u);
        EXPECT_FALSE(error.Failed());
    }
    // Without this, the next test's SetUp would initialize twice and set off the "already
    // initialized" assert.
    void TearDown() override { Settings::Uninitialize(); }

    // The code that Get returns, which must be the code of its error.
    uint32_t Get(const std::string& path, std::u16string& value, Common::Error& error) {
        const uint32_t code = Settings::Get(path, value, error);
        EXPECT_EQ(code, error.GetCode()) << path;
        return code;
    }

    // As a member it is built before SetUp runs and destroyed after TearDown, so it spans the
    // registry use of the whole test.
    registry_test::SystemDirectory system_;
};

TEST_F(SettingsTest, EitherSeparatorReadsTheSameValue) {
    // The third path mixes both separators and is all lower case, so key and value names must also
    // match regardless of case.
    for (const char* path : {"Software/Veltran/Keepwell/Settings/ZVSHttpPort",
                             "Software\\Veltran\\Keepwell\\Settings\\ZVSHttpPort",
                             "software/veltran\\keepwell/settings\\zvshttpport"}) {
        std::u16string value;
        Common::Error error(1, COMMON_ERROR_SITE("test", "Get", 1));
        EXPECT_EQ(Get(path, value, error), 0u) << path;
        EXPECT_FALSE(error.Failed());
        EXPECT_EQ(value, u"9877") << path;
    }
}

TEST_F(SettingsTest, FailuresComeBackWithTheValueUntouched) {
    struct Case {
        const char* path;
        uint32_t code;
        std::u16string text;  // empty: not checked
    };
    // The wrong paths lack a key or a value name: no separator at all, nothing before the
    // separator, nothing after the last one. The other two are well formed and fail in the
    // registry.
    const Case kCases[] = {
        {"ZVSHttpPort", Settings::kSettingsErrorWrongPath, u"Tagpath 'ZVSHttpPort' is wrong."},
        {"/ZVSHttpPort", Settings::kSettingsErrorWrongPath, u"Tagpath '/ZVSHttpPort' is wrong."},
        // The path as the sources see it.
        {"Software\\Veltran\\", Settings::kSettingsErrorWrongPath,
         u"Tagpath 'Software/Veltran/' is wrong."},
        {"Software/Veltran/Keepwell/Settings/Number", Common::kRegistryErrorTypeMismatch,
         u"The specified registry value type is mismatched."},
        {"Software/Veltran/Keepwell/Settings/Absent", Common::kRegistryErrorValueNotFound, u""},
    };
    for (const Case& c : kCases) {
        // A marker that differs from the stored "9877", so any write on a failing path shows up.
        std::u16string value = u"80";
        Common::Error error;
        EXPECT_EQ(Get(c.path, value, error), c.code) << c.path;
        if (!c.text.empty()) {
            EXPECT_EQ(error.GetText(), c.text) << c.path;
        }
        EXPECT_EQ(value, u"80");
    }
}

TEST_F(SettingsTest, WithoutSourcesGetFailsAndInitializingTwiceAddsOne) {
    const std::string path = "Software/Veltran/Keepwell/Settings/ZVSHttpPort";
    // Has to exist before the calls that are meant to assert, since it collects their reports.
    test_support::AssertCapture asserts;
    Settings::Uninitialize();
    std::u16string value = u"80";
    Common::Error error;
    EXPECT_EQ(Get(path, value, error), Settings::kSettingsErrorNotInitialized);
    EXPECT_EQ(value, u"80");
    // The expected line, 99 here and 83 below, is part of the report, so moving those asserts in
    // the facade's source means updating the numbers.
    EXPECT_EQ(asserts.Reports(), std::vector<std::string>{test_support::AssertReport(
                                     "Initialized && \"Settings not initialized!\"", kSource, 99)});

    Common::Error ignored;
    EXPECT_EQ(Settings::Initialize(ignored), 0u);
    EXPECT_EQ(Settings::Initialize(ignored), 0u);
    // One report came from Get without settings, the second from the repeated Initialize, which
    // still returns 0.
    EXPECT_EQ(asserts.Reports().size(), 2u);
    EXPECT_EQ(asserts.Reports().back(),
              test_support::AssertReport("!Initialized && \"Settings already initialized!\"",
                                         kSource, 83));
    EXPECT_EQ(Get(path, value, error), 0u);
    EXPECT_EQ(value, u"9877");
    // Both sources are asked; the last one's error is the answer.
    EXPECT_EQ(Get("Software/Veltran/Keepwell/Settings/Absent", value, error),
              Common::kRegistryErrorValueNotFound);
    // An absent value is an ordinary failure and adds no assert report.
    EXPECT_EQ(asserts.Reports().size(), 2u);
}

}  // namespace
