/*
 * Saves and loads proxy settings in a private registry and checks both the stored values and the
 * mode of the file that holds them. Saving derives the enabled flag from the host, and loading
 * fills the caller's record only with usable values. The tests therefore start from records with
 * known contents to see which fields were left alone. Some states are written straight to the
 * registry, past the save function.
 */
#include "enterprise/zvs/zvs_helpers/http_proxy_settings.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "tests/core/common/registry/registry_test_root.h"

namespace {

constexpr char16_t kProxyKey[] = u"Software\\Veltran\\Global\\HttpProxy";

class HttpProxySettingsTest : public ::testing::Test {
protected:
    // The type must match the stored one. A failed read is recorded with the value's name and
    // gives a zero or empty value, so the test goes on.
    template <typename T>
    T Read(const char16_t* name) {
        T value{};
        EXPECT_FALSE(
            Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, kProxyKey, name, value).Failed())
            << std::string(name, name + std::char_traits<char16_t>::length(name));
        return value;
    }
    void Set(const char16_t* name, const Common::RegistryValue& value) {
        ASSERT_FALSE(
            Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, kProxyKey, name, value).Failed());
    }
    mode_t FileMode() const {
        struct stat status {};
        EXPECT_EQ(stat(registry_.Join("Global.config").c_str(), &status), 0);
        // The mask drops the file type and keeps the permission bits with the set-id and sticky
        // bits.
        return status.st_mode & 07777;
    }

    registry_test::SystemDirectory registry_;
};

TEST_F(HttpProxySettingsTest, SavesTheRecordAndLoadsItBack) {
    ASSERT_TRUE(SaveProxySettings({" proxy.lan ", 3128, "DOM\\user", "p@ss w\u00f6rd"}));
    EXPECT_EQ(Read<uint32_t>(u"Enabled"), 1u);
    EXPECT_EQ(Read<std::u16string>(u"Host"), u"proxy.lan");
    EXPECT_EQ(Read<uint32_t>(u"Port"), 3128u);
    EXPECT_EQ(Read<std::u16string>(u"Login"), u"DOM\\user");
    EXPECT_EQ(Read<std::u16string>(u"Password"), u"p@ss w\u00f6rd");

    HttpProxySettings loaded;
    EXPECT_TRUE(LoadProxySettings(loaded));
    EXPECT_EQ(loaded.host, "proxy.lan");
    EXPECT_EQ(loaded.port, 3128);
    EXPECT_EQ(loaded.login, "DOM\\user");
    EXPECT_EQ(loaded.password, "p@ss w\xc3\xb6rd");
}

TEST_F(HttpProxySettingsTest, DisabledOrIncompleteProxiesAreNotLoaded) {
    HttpProxySettings untouched{"", 80, "keep", "keep"};
    EXPECT_FALSE(LoadProxySettings(untouched));  // nothing stored
    EXPECT_EQ(untouched.login, "keep");

    // An empty host is saved as disabled. The load then returns false and leaves the port at 80,
    // although 8080 was given to the save.
    ASSERT_TRUE(SaveProxySettings({"", 8080, "user", ""}));
    EXPECT_EQ(Read<uint32_t>(u"Enabled"), 0u);
    HttpProxySettings disabled{"", 80, "keep", "keep"};
    EXPECT_FALSE(LoadProxySettings(disabled));
    EXPECT_EQ(disabled.port, 80);
    EXPECT_EQ(disabled.login, "keep");

    // Enabled with port 0 keeps the caller's port; an empty host gives false.
    Set(u"Enabled", uint32_t{1});
    Set(u"Port", uint32_t{0});
    Set(u"Host", std::u16string(u"h"));
    HttpProxySettings port_zero;
    EXPECT_TRUE(LoadProxySettings(port_zero));
    EXPECT_EQ(port_zero.port, 80);
    Set(u"Host", std::u16string());
    Set(u"Port", uint32_t{0x10050});  // the low 16 bits: 80
    HttpProxySettings no_host;
    EXPECT_FALSE(LoadProxySettings(no_host));
    EXPECT_EQ(no_host.port, 80);
    // A value of the wrong type leaves the field as it was.
    Set(u"Host", std::u16string(u"h2"));
    Set(u"Login", uint32_t{5});
    HttpProxySettings wrong_type{"", 80, "mine", ""};
    EXPECT_TRUE(LoadProxySettings(wrong_type));
    EXPECT_EQ(wrong_type.login, "mine");
}

TEST_F(HttpProxySettingsTest, APasswordMakesItsFileReadableByTheAgentGroupOnly) {
    ASSERT_TRUE(SaveProxySettings({"h", 80, "u", ""}));
    const mode_t before = FileMode();
    EXPECT_NE(before & 0004, 0u);  // other registry files keep their modes
    // Opens the existing file to everyone, so the next save has to narrow its mode and cannot rely
    // on how the file was created.
    ASSERT_EQ(chmod(registry_.Join("Global.config").c_str(), 0666), 0);
    ASSERT_TRUE(SaveProxySettings({"h", 80, "u", "secret"}));
    const struct group* agents = getgrnam("veltran");
    struct stat status {};
    ASSERT_EQ(stat(registry_.Join("Global.config").c_str(), &status), 0);
    // With the group present, the file belongs to it and is 0640, readable by owner and group. On
    // a system without that group, the mode falls back to the owner alone, 0600.
    if (agents != nullptr) {
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(status.st_gid, agents->gr_gid);
    } else {
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
    EXPECT_EQ(Read<std::u16string>(u"Password"), u"secret");
}

}  // namespace
