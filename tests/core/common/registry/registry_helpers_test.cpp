// The one-call registry helpers over a temporary system directory.
#include "core/common/registry/registry_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/common/registry/registry_errors.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/error_expect.h"
#include "tests/support/temp_dir.h"

namespace {

using Common::HKEY_LOCAL_MACHINE;
using Common::RegistryValue;

// The spelling differs from the Software\Veltran used elsewhere, so tests that mix the two also
// depend on matching without case.
constexpr char16_t kGlobal[] = u"SOFTWARE\\Veltran\\Global";

class RegistryHelpersTest : public ::testing::Test {
protected:
    std::string GlobalPath() const { return system_.Join("Global.config"); }

    registry_test::SystemDirectory system_;
};

TEST_F(RegistryHelpersTest, SettingWritesTheFileThatAnotherProcessReadsBack) {
    ASSERT_FALSE(
        Common::RegistrySetValue(HKEY_LOCAL_MACHINE, kGlobal, u"language", RegistryValue(u"de"))
            .Failed());
    // The file is complete as soon as the helper returns, because the key it opened is released,
    // and so saved, within the call.
    EXPECT_EQ(test_support::ReadFileOrDie(GlobalPath()),
              std::string(registry_test::kFileHeader) +
                  "<registry name=\"Global\">\r\n"
                  "\t<value name=\"language\" type=\"TString\">\"de\"</value>\r\n"
                  "</registry>\r\n");

    // The child shares no later state with the test and uses a third spelling of the path and the
    // name, so the match without case also holds for what is read from the file.
    const pid_t pid = fork();
    if (pid == 0) {
        std::u16string text;
        const Common::Error error = Common::RegistryReadValue(
            HKEY_LOCAL_MACHINE, u"software\\veltran\\GLOBAL", u"LANGUAGE", text);
        // The exit code tells the cases apart: 0 for the right text, 1 for an error, 2 for a wrong
        // text. _exit skips destructors and exit handlers, so the child does not run the fixture's
        // cleanup on the directory the parent still uses.
        _exit(error.Failed() ? 1 : text == u"de" ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Checked apart from the code, since the exit status means something only when the child ended
    // normally and was not killed by a signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(RegistryHelpersTest, SettingCreatesTheMissingKeysAndReplacesTheType) {
    const char16_t kDeep[] = u"Software\\Veltran\\Keepwell\\Settings\\CurlOptions";
    ASSERT_FALSE(
        Common::RegistrySetValue(HKEY_LOCAL_MACHINE, kDeep, u"VerifyPeer", RegistryValue(u"yes"))
            .Failed());
    ASSERT_FALSE(Common::RegistrySetValue(HKEY_LOCAL_MACHINE, kDeep, u"VerifyHost",
                                          RegistryValue(uint32_t{1}))
                     .Failed());
    // VerifyPeer was stored as a string; setting it again replaces type and content together and
    // leaves a single entry.
    ASSERT_FALSE(Common::RegistrySetValue(HKEY_LOCAL_MACHINE, kDeep, u"VerifyPeer",
                                          RegistryValue(uint32_t{0}))
                     .Failed());
    // Keepwell is the root element and the two keys below it were made by the first call.
    // VerifyHost was set after VerifyPeer but comes first, as a save sorts by name.
    EXPECT_EQ(test_support::ReadFileOrDie(system_.Join("Keepwell.config")),
              std::string(registry_test::kFileHeader) +
                  "<registry name=\"Keepwell\">\r\n"
                  "\t<key name=\"Settings\">\r\n"
                  "\t\t<key name=\"CurlOptions\">\r\n"
                  "\t\t\t<value name=\"VerifyHost\" type=\"Tdword\">\"1\"</value>\r\n"
                  "\t\t\t<value name=\"VerifyPeer\" type=\"Tdword\">\"0\"</value>\r\n"
                  "\t\t</key>\r\n"
                  "\t</key>\r\n"
                  "</registry>\r\n");
}

TEST_F(RegistryHelpersTest, GettingAMissingEntryNamesItAndCreatesNothing) {
    ASSERT_FALSE(
        Common::RegistrySetValue(HKEY_LOCAL_MACHINE, kGlobal, u"a", RegistryValue(u"x")).Failed());
    // The bytes are kept so that the end of the test can show that failed reads did not rewrite
    // the file.
    const std::string before = test_support::ReadFileOrDie(GlobalPath());
    struct Case {
        const char16_t* key;
        const char16_t* value;
        uint32_t code;
        const char* parameter;
        const char16_t* name;
    };
    // The cases fail at different places: no file for the top-level key, no such subkey in an
    // existing file, no such value in an existing key. For keys the error names the whole path
    // passed in, for values only the value name.
    const Case kCases[] = {
        {u"Software\\Veltran\\Absent\\Deeper", u"a", Common::kRegistryErrorSubkeyNotFound, "Key",
         u"Software\\Veltran\\Absent\\Deeper"},
        {u"Software\\Veltran\\Global\\Sub", u"a", Common::kRegistryErrorSubkeyNotFound, "Key",
         u"Software\\Veltran\\Global\\Sub"},
        {kGlobal, u"b", Common::kRegistryErrorValueNotFound, "Value", u"b"},
    };
    for (const Case& c : kCases) {
        // The 7 stands for a caller's default, which must still be there after the failed read.
        RegistryValue value(uint32_t{7});
        const Common::Error error =
            Common::RegistryGetValue(HKEY_LOCAL_MACHINE, c.key, c.value, value);
        EXPECT_EQ(error.GetCode(), c.code) << registry_test::N(c.key);
        EXPECT_EQ(registry_test::WideParameter(error, c.parameter), c.name);
        EXPECT_EQ(value, RegistryValue(uint32_t{7}));
    }
    // No file for Absent may appear, which would happen if reading created keys on its way as
    // setting does.
    EXPECT_EQ(test_support::ListDirectory(system_.path()),
              std::vector<std::string>{"Global.config"});
    EXPECT_EQ(test_support::ReadFileOrDie(GlobalPath()), before);
    RegistryValue value;
    EXPECT_EQ(Common::RegistryGetValue(0x80000009, kGlobal, u"a", value).GetCode(),
              Common::kRegistryErrorInvalidRoot);
}

TEST_F(RegistryHelpersTest, TypedReadsTakeOnlyTheStoredTypeAndLeaveTheVariableOnFailure) {
    // All four hold 8080 in a different type, so a read that converted between types would succeed
    // and be noticed.
    const struct {
        const char16_t* name;
        RegistryValue value;
    } kStored[] = {
        {u"text", RegistryValue(u"8080")},
        {u"dword", RegistryValue(uint32_t{8080})},
        {u"qword", RegistryValue(uint64_t{8080})},
        {u"lines", RegistryValue(std::vector<std::u16string>{u"8080"})},
    };
    for (const auto& stored : kStored) {
        ASSERT_FALSE(
            Common::RegistrySetValue(HKEY_LOCAL_MACHINE, kGlobal, stored.name, stored.value)
                .Failed());
    }
    const test_support::ExpectedError kMismatch = {Common::kRegistryErrorTypeMismatch, 3767,
                                                   "core/common/registry/registry_helpers",
                                                   "RegistryReadValue", 31};
    struct Case {
        const char16_t* name;
        bool text_read;
        bool number_read;
    };
    // The two reads tried here are for a string and a 32-bit number, so qword and lines match
    // neither. The qword is refused even though 8080 would fit in 32 bits.
    const Case kCases[] = {
        {u"text", true, false},
        {u"dword", false, true},
        {u"qword", false, false},
        {u"lines", false, false},
    };
    for (const Case& c : kCases) {
        std::u16string text = u"default";
        const Common::Error text_error =
            Common::RegistryReadValue(HKEY_LOCAL_MACHINE, kGlobal, c.name, text);
        uint32_t number = 443;
        const Common::Error number_error =
            Common::RegistryReadValue(HKEY_LOCAL_MACHINE, kGlobal, c.name, number);
        if (c.text_read) {
            EXPECT_FALSE(text_error.Failed());
            EXPECT_EQ(text, u"8080");
        } else {
            EXPECT_TRUE(test_support::ErrorIs(text_error, kMismatch)) << registry_test::N(c.name);
            EXPECT_EQ(text, u"default");
        }
        if (c.number_read) {
            EXPECT_FALSE(number_error.Failed());
            EXPECT_EQ(number, 8080u);
        } else {
            EXPECT_TRUE(test_support::ErrorIs(number_error, kMismatch)) << registry_test::N(c.name);
            EXPECT_EQ(number, 443u);
        }
    }
    uint32_t number = 443;
    // A missing value has its own code and is not taken for a type mismatch; the default of 443
    // stays here too.
    EXPECT_EQ(Common::RegistryReadValue(HKEY_LOCAL_MACHINE, kGlobal, u"absent", number).GetCode(),
              Common::kRegistryErrorValueNotFound);
    EXPECT_EQ(number, 443u);
}

TEST_F(RegistryHelpersTest, ASaveThatCannotHappenIsTheSettersError) {
    // A directory where the file should be fails the load; one where its temporary copy goes
    // fails only the save, when the key is released.
    for (const char* blocked : {"Global.config", "Global.config.tmp"}) {
        ASSERT_EQ(mkdir(system_.Join(blocked).c_str(), 0755), 0);
        // Setting opens, writes and releases the key in one call, so both the failed load and the
        // failed save must come back through this one error.
        const Common::Error error =
            Common::RegistrySetValue(HKEY_LOCAL_MACHINE, kGlobal, u"v", RegistryValue(u"lost"));
        EXPECT_TRUE(error.Failed()) << blocked;
        // The directory goes before the read, so that the read fails because nothing was stored
        // and not because the path is blocked. rmdir removes only empty directories, so its
        // success also shows that nothing was put inside.
        ASSERT_EQ(rmdir(system_.Join(blocked).c_str()), 0);
        RegistryValue value;
        EXPECT_TRUE(Common::RegistryGetValue(HKEY_LOCAL_MACHINE, kGlobal, u"v", value).Failed());
    }
}

TEST_F(RegistryHelpersTest, OneOpenKeyReadsAndWritesSeveralValuesInOneSave) {
    // The status is shared with the key and outlives it: the save happens when the key is
    // released, and by then no call is left to return its error.
    auto saves = std::make_shared<Common::RegistrySaveStatus>();
    {
        std::unique_ptr<Common::RegKey> key;
        ASSERT_FALSE(Common::RegistryCreateKey(HKEY_LOCAL_MACHINE,
                                               u"Software\\Veltran\\Global\\"
                                               u"HttpProxy",
                                               key, saves)
                         .Failed());
        ASSERT_FALSE(Common::RegistrySetKeyValue(*key, u"Host", RegistryValue(u"proxy")).Failed());
        ASSERT_FALSE(
            Common::RegistrySetKeyValue(*key, u"Port", RegistryValue(uint32_t{3128})).Failed());
        RegistryValue value;
        ASSERT_FALSE(Common::RegistryGetKeyValue(*key, u"Host", value).Failed());
        EXPECT_EQ(value, RegistryValue(u"proxy"));
        // Both values are set and can be read through the key, but no file exists until the key is
        // released.
        EXPECT_NE(access(GlobalPath().c_str(), F_OK), 0);
    }
    // Ask for the result only after the block has ended; before that the save has not taken place.
    EXPECT_FALSE(saves->GetError().Failed());
    std::unique_ptr<Common::RegKey> key;
    ASSERT_FALSE(
        Common::RegistryOpenKey(HKEY_LOCAL_MACHINE, u"software\\veltran\\global\\httpproxy", key)
            .Failed());
    RegistryValue value;
    ASSERT_FALSE(Common::RegistryGetKeyValue(*key, u"port", value).Failed());
    EXPECT_EQ(value, RegistryValue(uint32_t{3128}));
}

}  // namespace
