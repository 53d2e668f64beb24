// The check of the virtualization platform's SDK against a fake yum, on a distribution whose
// rules the test gives.
#include "linux_install/driver/virtualization_platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/linux_install/driver/sdk_yum_reply.h"
#include "tests/linux_install/driver/system_root_scope.h"
#include "tests/linux_install/engine/fake_yum.h"
#include "tests/support/log_capture.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;

// Checks when CheckVirtualizationPlatform reports the SDK as too old. Each test first sets the
// distribution's rules, gives the fake yum a reply where one is wanted, and then looks at the
// result, the log or the yum calls. Only an old SDK gives true; a missing SDK and another
// distribution both give false.
class VirtualizationPlatformTest : public testing::Test {
protected:
    test_support::SystemRootScope machine_;
    test_support::FakeYum yum_;
};

TEST_F(VirtualizationPlatformTest, AnSdkBefore610IsTooOld) {
    machine_.BeDistribution("LV_VIRTUOZZO");
    struct Case {
        const char* version;
        bool too_old;
    };
    // The parts are compared as numbers, major first: 6.9 is older than 6.10 because 9 < 10, and
    // "6" without a minor part is too old. Parts beyond 32 bits must keep their order instead of
    // wrapping round.
    const Case kCases[] = {
        {"6.9", true},
        {"6.10", false},
        {"7.0", false},
        {"5.12", true},
        {"6", true},
        {"7", false},
        {"6.09", true},
        {"7.5.117", false},
        {"99999999999.1", false},
        {"6.99999999999", false},
        {"-99999999999.0", true},
    };
    for (const Case& c : kCases) {
        yum_.Reply(test_support::kSdkInfoArguments, test_support::SdkInfo(c.version));
        EXPECT_EQ(CheckVirtualizationPlatform(), c.too_old) << c.version;
    }
    EXPECT_TRUE(IsVirtuozzoDistribution());
}

TEST_F(VirtualizationPlatformTest, AnSdkThatYumDoesNotKnowIsMissing) {
    machine_.BeDistribution("LV_VIRTUOZZO | LV_USE_YUM_INSTALL");
    const test_support::LogCapture log;
    EXPECT_FALSE(CheckVirtualizationPlatform());
    EXPECT_THAT(log.Messages(),
                testing::Contains("parallels-virtualization-sdk.x86_64 is missing"));
    // The cache first, then the repositories.
    EXPECT_EQ(yum_.Calls(), Calls({{"-C", "info", "parallels-virtualization-sdk.x86_64"},
                                   {"info", "parallels-virtualization-sdk.x86_64"}}));
}

TEST_F(VirtualizationPlatformTest, ElsewhereYumNeverRuns) {
    // LV_VIRTUOZZO_LINUX begins with the text LV_VIRTUOZZO but must not count as that rule.
    machine_.BeDistribution("LV_USE_YUM_INSTALL | LV_VIRTUOZZO_LINUX");
    // Version 6.9 would give true if yum were asked, so the false below comes from the
    // distribution.
    yum_.Reply(test_support::kSdkInfoArguments, test_support::SdkInfo("6.9"));
    EXPECT_FALSE(IsVirtuozzoDistribution());
    EXPECT_FALSE(CheckVirtualizationPlatform());
    EXPECT_EQ(yum_.Calls(), Calls());
}

}  // namespace
