#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "enterprise/common/http/curl_global_options.h"
#include "enterprise/common/http/curl_options_location.h"
#include "tests/core/common/registry/registry_test_root.h"

namespace {

using Http::Curl::GlobalOptions;

constexpr char16_t kOptionsKey[] = u"SOFTWARE\\Veltran\\Keepwell\\Settings\\CurlOptions";
constexpr char16_t kProxyKey[] = u"Software\\Veltran\\Global\\HttpProxy";

void Set(const char16_t* key, const char16_t* name, const Common::RegistryValue& value) {
    ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, key, name, value).Failed());
}

class CurlOptionsDefaultsTest : public ::testing::Test {
protected:
    registry_test::SystemDirectory registry_;
};

TEST_F(CurlOptionsDefaultsTest, MissingKeyGivesTheDefaults) {
    GlobalOptions options;
    options.SetCACertificatesLocation("/old/ca.pem");
    options.SetVerifyHost(7);
    options.SetVerifyPeer(7);
    options.SetTimeout(30);
    options.SetProxy("proxy.old", 3128, "u", "p");
    options.LoadDefaults();
    EXPECT_EQ(options.GetCaPath(), "");
    EXPECT_EQ(options.GetVerifyHost(), 2);
    EXPECT_EQ(options.GetVerifyPeer(), 1);
    EXPECT_EQ(options.GetTimeout(), 30);
    // No enabled proxy in the registry: the record keeps its own.
    EXPECT_EQ(options.GetProxy(), "proxy.old:3128");
    EXPECT_EQ(options.GetProxyUser(), "u");
    EXPECT_EQ(options.GetProxyPassword(), "p");
    EXPECT_EQ(Http::Curl::GetCACertificatesLocation(), "");
}

TEST_F(CurlOptionsDefaultsTest, ReadsTheStoredValuesAsTheyAre) {
    Set(kOptionsKey, u"CACertificatesLocation", std::u16string(u"/etc/pki/ca-\u00e9.pem"));
    Set(kOptionsKey, u"VerifyHost", uint32_t{0});
    Set(kOptionsKey, u"VerifyPeer", std::u16string(u"0"));  // wrong type: the default stays
    GlobalOptions options;
    options.LoadDefaults();
    EXPECT_EQ(options.GetCaPath(), "/etc/pki/ca-\xc3\xa9.pem");
    EXPECT_EQ(options.GetVerifyHost(), 0);
    EXPECT_EQ(options.GetVerifyPeer(), 1);

    Set(kOptionsKey, u"VerifyPeer", uint32_t{5});
    options.LoadDefaults();
    EXPECT_EQ(options.GetVerifyPeer(), 5);
}

TEST_F(CurlOptionsDefaultsTest, TakesAnEnabledProxyFromTheRegistry) {
    Set(kProxyKey, u"Enabled", uint32_t{1});
    Set(kProxyKey, u"Host", std::u16string(u"proxy.lan"));
    Set(kProxyKey, u"Port", uint32_t{8080});
    Set(kProxyKey, u"Login", std::u16string(u"DOM\\user"));
    Set(kProxyKey, u"Password", std::u16string(u"p@ss"));
    GlobalOptions options;
    options.LoadDefaults();
    EXPECT_EQ(options.GetProxy(), "proxy.lan:8080");
    EXPECT_EQ(options.GetProxyUser(), "DOM\\user");
    EXPECT_EQ(options.GetProxyPassword(), "p@ss");

    Set(kProxyKey, u"Enabled", uint32_t{0});
    GlobalOptions disabled;
    disabled.SetProxy("kept", 1, "a", "b");
    disabled.LoadDefaults();
    EXPECT_EQ(disabled.GetProxy(), "kept:1");
    EXPECT_EQ(disabled.GetProxyUser(), "a");
}

TEST(CurlGlobalOptions, SetProxyKeepsThePortsLow16Bits) {
    GlobalOptions options;
    EXPECT_EQ(options.GetVerifyHost(), 2);
    EXPECT_EQ(options.GetVerifyPeer(), 1);
    EXPECT_EQ(options.GetTimeout(), 0);
    options.SetProxy("h", 70000, "l", "p");
    EXPECT_EQ(options.GetProxy(), "h:4464");
    options.SetProxy("", 8080, "l2", "p2");
    EXPECT_EQ(options.GetProxy(), "");
    EXPECT_EQ(options.GetProxyUser(), "l2");
    EXPECT_EQ(options.GetProxyPassword(), "p2");
}

}  // namespace
