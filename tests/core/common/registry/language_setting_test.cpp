// The language kept in the registry across runs.
#include "core/common/registry/language_setting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/common/registry/registry_helpers.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using Common::HKEY_LOCAL_MACHINE;
using Common::RegistryValue;

// Values are stored under one registry key in a test directory and then looked at from two sides.
// Calls that fill a buffer or write the setting run in the test process. Whatever changes the
// language list runs in a helper process, whose printed lines are compared with the expected list.
// Helper and test share the directory, so each sees what the other stored.
constexpr char16_t kGlobal[] = u"SOFTWARE\\Veltran\\Global";

class LanguageSettingTest : public ::testing::Test {
protected:
    void Store(const RegistryValue& value) {
        ASSERT_FALSE(
            Common::RegistrySetValue(HKEY_LOCAL_MACHINE, kGlobal, u"language", value).Failed());
    }

    // The helper's output for the commands, in a French environment.
    test_support::RunResult Run(const std::vector<std::string>& commands) {
        // The directory goes first because the helper takes its first argument as that and runs
        // the rest in order.
        std::vector<std::string> args = {system_.path()};
        args.insert(args.end(), commands.begin(), commands.end());
        test_support::RunOptions options;
        // No test creates this file, so the helper finds no system language there and LANG
        // decides: "fr" in the output means that nothing stored was applied.
        options.set_env["VELTRAN_TEST_I18N"] = system_.Join("no-i18n");
        options.set_env["LANG"] = "fr_FR.UTF-8";
        return test_support::RunProgram(test_support::HelperPath("language_setting_helper"), args,
                                        options);
    }

    registry_test::SystemDirectory system_;
};

TEST_F(LanguageSettingTest, OnlyAStringThatFitsTheBufferIsObtained) {
    struct Case {
        const char* what;
        RegistryValue stored;
        const char* obtained;  // null: nothing
    };
    const Case kCases[] = {
        {"a code", RegistryValue(u"pt_BR"), "pt_BR"},
        {"seven bytes", RegistryValue(u"abcdefg"), "abcdefg"},
        {"eight bytes", RegistryValue(u"abcdefgh"), nullptr},
        {"six bytes in three letters", RegistryValue(u"\u00e9\u00e9\u00e9"),
         "\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"eight bytes in four letters", RegistryValue(u"\u00e9\u00e9\u00e9\u00e9"), nullptr},
        {"empty", RegistryValue(u""), ""},
        {"a number", RegistryValue(uint32_t{7}), nullptr},
        {"lines", RegistryValue(std::vector<std::u16string>{u"en"}), nullptr},
    };
    char buffer[8];
    std::memset(buffer, 'Z', sizeof buffer);
    // Has to come before the first Store, which creates the file.
    EXPECT_FALSE(Common::RegistryObtainVariable(buffer, sizeof buffer)) << "no file";
    for (const Case& c : kCases) {
        Store(c.stored);
        std::memset(buffer, 'Z', sizeof buffer);
        const bool obtained = Common::RegistryObtainVariable(buffer, sizeof buffer);
        EXPECT_EQ(obtained, c.obtained != nullptr) << c.what;
        if (c.obtained != nullptr) {
            EXPECT_STREQ(buffer, c.obtained) << c.what;
        } else {
            // A refused value must leave the buffer untouched, so all eight bytes are compared by
            // length; there is no null to stop at.
            EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, 'Z')) << c.what;
        }
    }
}

TEST_F(LanguageSettingTest, StoringWritesTheCodeAsAString) {
    // Starts from a number, so storing has to replace the type as well as the data.
    Store(RegistryValue(uint32_t{7}));
    Common::StoreLanguageSetting("zh_TW");
    EXPECT_EQ(test_support::ReadFileOrDie(system_.Join("Global.config")),
              std::string(registry_test::kFileHeader) +
                  "<registry name=\"Global\">\r\n"
                  "\t<value name=\"language\" type=\"TString\">\"zh_TW\"</value>\r\n"
                  "</registry>\r\n");
    // A null name is stored as an empty string; the value is not removed.
    Common::StoreLanguageSetting(nullptr);
    // Preset so that an empty result can only come from the read.
    std::u16string text = u"unset";
    ASSERT_FALSE(
        Common::RegistryReadValue(HKEY_LOCAL_MACHINE, kGlobal, u"language", text).Failed());
    EXPECT_EQ(text, u"");
}

TEST_F(LanguageSettingTest, TheFirstRunKeepsTheEnvironmentsLanguageAndStoresItAtTheEnd) {
    // One process runs all three. The first load finds nothing and leaves "fr" from LANG, the
    // store shortens "fr_FR.UTF-8" to "fr", and the second load reads that back.
    const test_support::RunResult result = Run({"load", "store:fr_FR.UTF-8", "load"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "fr\ntrue fr\nfr\n");
    std::u16string text;
    ASSERT_FALSE(
        Common::RegistryReadValue(HKEY_LOCAL_MACHINE, kGlobal, u"language", text).Failed());
    EXPECT_EQ(text, u"fr");
}

TEST_F(LanguageSettingTest, AUsableStoredCodeIsAppliedAndOthersAreIgnored) {
    struct Case {
        RegistryValue stored;
        const char* list;
    };
    // "pt_BR" keeps its region while "de_DE" becomes "de". The other three fall back to the
    // environment's "fr".
    const Case kCases[] = {
        {RegistryValue(u"pt_BR"), "pt_BR"},  {RegistryValue(u"de_DE"), "de"},
        {RegistryValue(u"de_DE.UTF"), "fr"}, {RegistryValue(u"x"), "fr"},
        {RegistryValue(uint32_t{1}), "fr"},
    };
    for (const Case& c : kCases) {
        Store(c.stored);
        // A new process per case, so a language applied by one cannot carry over to the next.
        const test_support::RunResult result = Run({"load"});
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, std::string(c.list) + "\n");
    }
}

TEST_F(LanguageSettingTest, ANameThatNormalizesToNothingIsNeitherAppliedNorStored) {
    const test_support::RunResult nothing = Run({"store:x", "store:"});
    EXPECT_EQ(nothing.exit_code, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "false fr\nfalse fr\n");
    // A refused name must not even create the file.
    EXPECT_TRUE(test_support::ListDirectory(system_.path()).empty());

    // The good name goes first, to show that a refused one neither changes the list nor erases
    // what is stored.
    const test_support::RunResult result = Run({"store:en_GB.UTF-8", "store:x"});
    EXPECT_EQ(result.out, "true en_GB\nfalse en_GB\n");
    std::u16string text;
    ASSERT_FALSE(
        Common::RegistryReadValue(HKEY_LOCAL_MACHINE, kGlobal, u"language", text).Failed());
    EXPECT_EQ(text, u"en_GB");
}

}  // namespace
