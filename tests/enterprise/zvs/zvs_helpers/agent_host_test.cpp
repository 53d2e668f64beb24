/*
 * Checks the port and the host name that the agent's helpers return. The port comes from a
 * registry setting with the default 43234, is read anew at each call and needs Settings to be
 * initialized over the private registry first. The host name must match the system's.
 */
#include "enterprise/zvs/zvs_helpers/agent_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "enterprise/common/settings/settings.h"
#include "tests/core/common/registry/registry_test_root.h"

namespace {

TEST(AgentHttpPort, ReadsTheSettingWithItsDefault) {
    registry_test::SystemDirectory registry;
    Common::Error error;
    ASSERT_EQ(Settings::Initialize(error), 0u);
    EXPECT_EQ(GetHttpServerPortNumber(), 43234u);  // missing
    struct Case {
        Common::RegistryValue stored;
        uint32_t port;
    };
    // Leading digits count: "123x" gives 123 and "abc" gives 0.
    const Case kCases[] = {
        {std::u16string(u"8080"), 8080},
        {std::u16string(u"abc"), 0},
        {std::u16string(u"123x"), 123},
        {uint32_t{8080}, 43234},  // not a string
    };
    for (const Case& c : kCases) {
        ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE,
                                              u"Software\\Veltran\\Keepwell\\Settings",
                                              u"ZVSHttpPort", c.stored)
                         .Failed());
        EXPECT_EQ(GetHttpServerPortNumber(), c.port);
    }
    Settings::Uninitialize();
    EXPECT_EQ(GetHttpServerPortNumber(), 43234u);
}

TEST(AgentHostName, IsTheSystemsHostName) {
    // Zeroed and one byte longer than the size passed, so the name always ends in a null.
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    const std::u16string host = GetHostName();
    EXPECT_EQ(std::string(host.begin(), host.end()), name);
}

}  // namespace
