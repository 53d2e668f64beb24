// Which features the run may offer: the install mode's rule first, then the features that need
// something of the machine (a database's "/etc/oratab", the virtualization platform's SDK).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "tests/linux_install/driver/sdk_yum_reply.h"
#include "tests/linux_install/driver/system_root_scope.h"
#include "tests/linux_install/engine/fake_yum.h"

namespace {

// No product, version 0.0.0: a mode built from it is a fresh install, while kCloud120 below makes
// it an upgrade of a 12.0.11010 cloud product.
const ProductInfo kNothing{QB_NONE, 0, 0, 0};
const ProductInfo kCloud120{QB_CLOUD, 12, 0, 11010};

class FeatureAvailabilityTest : public testing::Test {
protected:
    // Pairs the given installed product and its package names with the product info of this
    // program. The set is a by-value parameter, so it can be moved on into the mode.
    static InstallMode Mode(const ProductInfo& installed, std::set<std::string> packages) {
        return InstallMode(installed, GetThisProductInfo(), std::move(packages), false);
    }

    test_support::SystemRootScope machine_;
    test_support::FakeYum yum_;
};

// The same `fresh` mode is asked before and after "/etc/oratab" is written and answers
// differently, so the file has to be looked up at each question and not when the mode is built.
// The upgrade needs no such file, because its package is already installed.
TEST_F(FeatureAvailabilityTest, TheDatabaseAgentNeedsADatabaseOnAFreshInstall) {
    machine_.BeDistribution("LV_DEFAULT");
    const InstallMode fresh = Mode(kNothing, {});
    const InstallMode upgrade = Mode(kCloud120, {"OracleAgentFeature"});
    EXPECT_FALSE(IsFeatureAvailable("OracleAgentFeature", fresh));
    EXPECT_TRUE(IsFeatureAvailable("OracleAgentFeature", upgrade));
    machine_.Write("/etc/oratab", "orcl:/u01/app/oracle:N\n");
    EXPECT_TRUE(IsFeatureAvailable("OracleAgentFeature", fresh));
    // The install mode decides first.
    EXPECT_FALSE(IsFeatureAvailable("OracleAgentFeature", Mode(kCloud120, {"KeepwellAgent"})));
}

// The SDK version is compared number by number: 6.10 is recent enough and 6.9 is not, although
// "6.10" sorts before "6.9" as text. A platform whose SDK yum doesn't know still gets the feature.
TEST_F(FeatureAvailabilityTest, TheVirtualizationAgentNeedsThePlatformWithARecentSdk) {
    struct Case {
        const char* flags;
        const char* sdk;  // null: yum knows none
        bool available;
    };
    const Case kCases[] = {
        {"LV_USE_YUM_INSTALL", "6.10", false}, {"LV_VIRTUOZZO", "6.10", true},
        {"LV_VIRTUOZZO", "7.0", true},         {"LV_VIRTUOZZO", "6.9", false},
        {"LV_VIRTUOZZO", nullptr, true},
    };
    const InstallMode fresh = Mode(kNothing, {});
    for (const Case& c : kCases) {
        const test_support::SystemRootScope machine;
        machine.BeDistribution(c.flags);
        // A null SDK becomes a yum run without output that exits with 1.
        yum_.Reply(test_support::kSdkInfoArguments,
                   c.sdk != nullptr ? test_support::SdkInfo(c.sdk) : "", c.sdk != nullptr ? 0 : 1);
        // One FakeYum serves the whole loop and its calls add up, so only growth past this count
        // shows that the current case asked yum.
        const size_t asked = yum_.Calls().size();
        const std::string what = std::string(c.flags) + " " + (c.sdk != nullptr ? c.sdk : "no SDK");
        EXPECT_EQ(IsFeatureAvailable("Tollivane", fresh), c.available) << what;
        // Without the platform yum is never asked.
        EXPECT_EQ(yum_.Calls().size() > asked, std::string(c.flags) == "LV_VIRTUOZZO") << what;
    }
}

TEST_F(FeatureAvailabilityTest, OtherFeaturesFollowTheInstallMode) {
    EXPECT_TRUE(IsFeatureAvailable("KeepwellAgent", Mode(kNothing, {})));
    EXPECT_TRUE(IsFeatureAvailable("KeepwellAgent", Mode(kCloud120, {"KeepwellAgent"})));
    EXPECT_FALSE(IsFeatureAvailable("ManagementConsole", Mode(kCloud120, {"KeepwellAgent"})));
}

}  // namespace
