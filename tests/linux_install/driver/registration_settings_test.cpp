// The registration settings that the command line changes, against the real registry in a private
// system directory, and the proxy record of the command line.
#include "linux_install/driver/registration_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "enterprise/common/strings/utf8.h"
#include "enterprise/zvs/zvs_helpers/http_proxy_settings.h"
#include "linux_install/driver/options.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

using registry_test::SystemDirectory;

// A registry value by its key and name; `Seed` and `Read` look both up under HKEY_LOCAL_MACHINE.
struct Setting {
    const char16_t* key;
    const char16_t* name;
};

// The value that `Options::nimbrel` replaces. `Options::ssl` goes to the certificate value and
// `Options::port` to the port value below.
constexpr Setting kAddress = {u"Software\\Veltran\\Morvalint\\Settings\\MachineManager",
                              u"Address_CMS"};
constexpr Setting kCertificate = {u"Software\\Veltran\\Encryption\\Server", u"UseCertificate"};
constexpr Setting kPort = {u"Software\\Policies\\Veltran\\Agent", u"ServerTCPPort"};

// A failed assertion in a helper ends only the helper: the test is marked as failed but its body
// runs on.
void Seed(const Setting& setting, const Common::RegistryValue& value) {
    ASSERT_FALSE(
        Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, setting.key, setting.name, value)
            .Failed());
}

// The value as "<type> <data>", or "(missing)".
std::string Read(const Setting& setting) {
    Common::RegistryValue value;
    // Any failure counts as missing, so an absent key and an absent value in an existing key read
    // the same.
    if (Common::RegistryGetValue(Common::HKEY_LOCAL_MACHINE, setting.key, setting.name, value)
            .Failed())
        return "(missing)";
    // The type is part of the text, so a string "1" reads as `TString "1"` and cannot be mistaken
    // for the number 1.
    const auto [type, data] = Common::Serialize(value);
    return Common::MakeUtf8String(type.c_str()) + " " + Common::MakeUtf8String(data.c_str());
}

// The registry files below the system directory, with their contents.
std::map<std::string, std::string> Files(const SystemDirectory& system) {
    std::map<std::string, std::string> files;
    // The two folders are listed separately. The entry "Policies" of the first pass is a directory
    // and cannot be read as a file; its files come in the second pass with the folder in their
    // names, so equal file names do not collide.
    for (const std::string& folder : {std::string(), std::string("Policies/")}) {
        for (const std::string& name : test_support::ListDirectory(system.Join(folder))) {
            if (name != "Policies")
                files[folder + name] = test_support::ReadFileOrDie(system.Join(folder + name));
        }
    }
    return files;
}

// The options are static members shared by the whole process, so this fixture clears `ssl` and
// `port` both before and after each test.
class RegistrationSettingsTest : public testing::Test {
protected:
    RegistrationSettingsTest() {
        ResetOptions();
        // The brand names the keys; a process reads "resource.xml" once, so in a process whose
        // earlier tests read none the brand is the registry's maker name, the same text.
        test_support::UseResourceArchive(test_support::BuildZip({test_support::ZipMember(
            "resource.xml", "<resource><string name=\"brand_name\">Veltran</string></resource>")}));
    }
    ~RegistrationSettingsTest() override { ResetOptions(); }

    static void ResetOptions() {
        Options::ssl = nullptr;
        Options::port = nullptr;
    }
    // Three different texts, so that a value written under the wrong key would show.
    static void GiveAllOptions() {
        Options::nimbrel = "https://cloud.example.test";
        Options::ssl = "1";
        Options::port = "9876";
    }

    test_support::FakeDriverScope scope_;
    SystemDirectory system_;
};

TEST_F(RegistrationSettingsTest, ReplacesTheValuesThatExist) {
    Seed(kAddress, std::u16string(u"https://old.example.test"));
    // Seeded as a number on purpose: the test expects the string "1" afterwards, so a replaced
    // value takes the type of the option and not the type it had.
    Seed(kCertificate, uint32_t{0});
    Seed(kPort, std::u16string(u"7770"));
    GiveAllOptions();
    SaveRegistrationSettings();
    EXPECT_EQ(Read(kAddress), "TString \"https://cloud.example.test\"");
    EXPECT_EQ(Read(kCertificate), "TString \"1\"");
    EXPECT_EQ(Read(kPort), "TString \"9876\"");
}

TEST_F(RegistrationSettingsTest, CreatesNothing) {
    GiveAllOptions();
    SaveRegistrationSettings();
    // With no value seeded, saving may not leave even an empty registry file behind.
    EXPECT_EQ(Files(system_), (std::map<std::string, std::string>{}));

    // A key without the value gets no value either.
    Seed({kPort.key, u"Other"}, std::u16string(u"x"));
    // Comparing whole file contents also catches a change to a value that the test does not read
    // by name.
    const auto before = Files(system_);
    SaveRegistrationSettings();
    EXPECT_EQ(Read(kPort), "(missing)");
    EXPECT_EQ(Files(system_), before);
}

TEST_F(RegistrationSettingsTest, WritesNothingWithoutTheOptions) {
    Seed(kAddress, std::u16string(u"https://old.example.test"));
    Seed(kPort, std::u16string(u"7770"));
    const auto before = Files(system_);
    SaveRegistrationSettings();
    EXPECT_EQ(Files(system_), before);
    EXPECT_EQ(Read(kPort), "TString \"7770\"");
}

// The address has a value but no option, the port has both, so only the port may change. One
// missing option does not hold back the others.
TEST_F(RegistrationSettingsTest, OnlyTheGivenOptionsAreWritten) {
    Seed(kAddress, std::u16string(u"https://old.example.test"));
    Seed(kPort, std::u16string(u"7770"));
    Options::port = "9876";
    SaveRegistrationSettings();
    EXPECT_EQ(Read(kAddress), "TString \"https://old.example.test\"");
    EXPECT_EQ(Read(kPort), "TString \"9876\"");
}

// The proxy record is built once per process: each case asks for it in a child of its own.
TEST(ProxyOptionsTest, BuildsOneRecordFromTheOptions) {
    struct Case {
        const char* name;
        const char* host;
        int port;
        const char* login;
        const char* password;
        std::string expected;
    };
    // Port 0 becomes 80, and a null login or password becomes an empty string: "proxy 80 '' ''".
    // Without a host there is no record at all, and the result is a null pointer.
    const Case kCases[] = {
        {"host alone", "proxy", 0, nullptr, nullptr, "proxy 80 '' '' same"},
        {"every option", "proxy", 3128, "user", "s3cret", "proxy 3128 'user' 's3cret' same"},
        {"no host", nullptr, 0, nullptr, nullptr, "none same"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const test_support::RunResult result = test_support::RunInChild([&] {
            test_support::FakeDriverScope scope;
            test_support::LogCapture log(3);
            Options::httpProxyHost = c.host;
            Options::httpProxyPort = c.port;
            Options::httpProxyLogin = c.login;
            Options::httpProxyPassword = c.password;
            const HttpProxySettings* first = GetProxyOptions();
            // The host is changed between the two calls to show that the second does not build
            // again. In the case without a host this sets one after the first call, and the answer
            // must still be null: the absence of a record is remembered too.
            Options::httpProxyHost = "changed";
            const HttpProxySettings* second = GetProxyOptions();
            if (first == nullptr) {
                printf("none");
            } else {
                printf("%s %d '%s' '%s'", first->host.c_str(), first->port, first->login.c_str(),
                       first->password.c_str());
            }
            printf(" %s", first == second ? "same" : "different");
            // Adds a word that no expected text contains, so a password found in the log fails the
            // comparison. Only the case "every option" uses that password.
            if (log.Text().find("s3cret") != std::string::npos) printf(" logged");
            // Flushed here so that the output does not depend on how the child ends.
            fflush(stdout);
            return 0;
        });
        // The exit code is checked apart from the output, so a child that printed the right text
        // and then failed is noticed.
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, c.expected);
    }
}

}  // namespace
