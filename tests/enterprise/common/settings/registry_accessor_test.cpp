// Settings paths read and written as registry values.
#include "enterprise/common/settings/registry_accessor.h"

#include <gtest/gtest.h>

#include <string>

#include "core/common/registry/registry_errors.h"
#include "core/common/registry/registry_helpers.h"
#include "enterprise/common/settings/settings_errors.h"
#include "tests/core/common/registry/registry_test_root.h"

namespace {

using Common::HKEY_LOCAL_MACHINE;
using Common::RegistryValue;

// The split is at the last slash, and the slashes left in the key become backslashes. For "a//b"
// the value is b and the rest, "a/", turns into a key that ends in a backslash: empty names inside
// the path are kept.
TEST(ParseRegistryFormatTest, TheLastNameIsTheValueAndTheOthersTheKeyPath) {
    struct Case {
        const char* path;
        const char* key;
        const char* value;
    };
    const Case kCases[] = {
        {"Software/Veltran/Keepwell/Settings/ZVSHttpPort", "Software\\Veltran\\Keepwell\\Settings",
         "ZVSHttpPort"},
        {"Key/Value", "Key", "Value"},
        {"a//b", "a\\", "b"},
    };
    for (const Case& c : kCases) {
        std::string key;
        std::string value;
        ASSERT_FALSE(Settings::ParseRegistryFormat(c.path, key, value).Failed()) << c.path;
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(value, c.value);
    }
}

TEST(ParseRegistryFormatTest, APathThatNamesNoValueIsWrongAndShown) {
    // The paths fail in different ways: some have no slash at all, some end in one and so leave
    // the value name empty, and "/x" has a value name but an empty key.
    for (const char* path : {"ZVSHttpPort", "", "/x", "Software/Veltran/", "/", "a/b/"}) {
        // Filled beforehand so that the checks at the end can show that a failed parse leaves both
        // outputs untouched.
        std::string key = "key";
        std::string value = "value";
        const Common::Error error = Settings::ParseRegistryFormat(path, key, value);
        const Common::ErrorInfo* head = error.GetHead();
        ASSERT_NE(head, nullptr) << path;
        EXPECT_EQ(head->code, Settings::kSettingsErrorWrongPath);
        EXPECT_STREQ(head->file, "enterprise/common/settings/registry_accessor");
        EXPECT_STREQ(head->function, "ParseRegistryFormat");
        // The message quotes the path as it was given, with its forward slashes, for example
        // Tagpath 'a/b/' is wrong.
        EXPECT_EQ(error.GetText(), u"Tagpath '" + registry_test::U(path) + u"' is wrong.");
        EXPECT_EQ(key, "key");
        EXPECT_EQ(value, "value");
    }
}

class RegistryAccessorTest : public ::testing::Test {
protected:
    // Members are built in the order of declaration and destroyed in reverse, so the system
    // directory exists before the accessor is made and outlives it.
    registry_test::SystemDirectory system_;
    std::shared_ptr<Settings::RegistryAccessor> accessor_ = Settings::MakeRegistryAccessor();
};

TEST_F(RegistryAccessorTest, StringValuesAreReadAndWrittenBelowTheLocalMachine) {
    const std::string path = "Software/Veltran/Keepwell/Settings/ZVSHttpPort";
    ASSERT_FALSE(accessor_->Set(path, u"9877").Failed());
    RegistryValue stored;
    // Read back through the registry itself and not through the accessor. If Set and Get agreed on
    // a wrong key, a round trip alone would still pass.
    ASSERT_FALSE(Common::RegistryGetValue(HKEY_LOCAL_MACHINE,
                                          u"Software\\Veltran\\Keepwell\\Settings", u"ZVSHttpPort",
                                          stored)
                     .Failed());
    EXPECT_EQ(stored, RegistryValue(u"9877"));
    std::u16string value;
    ASSERT_FALSE(accessor_->Get(path, value).Failed());
    EXPECT_EQ(value, u"9877");
    // "Port" has no slash and so names no key; Set returns the parser's error.
    EXPECT_EQ(accessor_->Set("Port", u"1").GetCode(), Settings::kSettingsErrorWrongPath);
}

TEST_F(RegistryAccessorTest, RegistryErrorsComeBackUnchanged) {
    // Stored as a 32-bit number, while the accessor's Get reads strings, so the first case below
    // ends in a type mismatch and not in a converted "80".
    ASSERT_FALSE(Common::RegistrySetValue(HKEY_LOCAL_MACHINE, u"Software\\Veltran\\Global",
                                          u"Number", RegistryValue(uint32_t{80}))
                     .Failed());
    struct Case {
        const char* path;
        uint32_t code;
    };
    const Case kCases[] = {
        {"Software/Veltran/Global/Number", Common::kRegistryErrorTypeMismatch},
        {"Software/Veltran/Global/Absent", Common::kRegistryErrorValueNotFound},
        {"Software/Veltran/Absent/Value", Common::kRegistryErrorSubkeyNotFound},
        {"Global", Settings::kSettingsErrorWrongPath},
    };
    for (const Case& c : kCases) {
        // Set anew for each case, to show that a failed Get does not write to its output.
        std::u16string value = u"kept";
        EXPECT_EQ(accessor_->Get(c.path, value).GetCode(), c.code) << c.path;
        EXPECT_EQ(value, u"kept");
    }
}

}  // namespace
