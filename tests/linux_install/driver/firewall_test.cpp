// The packet-filter detection over the kernel's table lists, read below a test's system root.
#include "linux_install/driver/firewall.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "linux_install/engine/installer_detail.h"
#include "tests/support/temp_dir.h"

namespace {

// Only the first line of each list counts, and a non-empty one in either list is enough.
// "\nfilter\n" for IPv4 therefore shows no table, and the answer then depends on the IPv6 list:
// "mangle\n" detects a filter, "\n" does not.
TEST(FirewallTest, AFirstLineNamingATableShowsAFilter) {
    struct Case {
        const char* name;
        std::optional<std::string> ipv4;  // none: the file is missing
        std::optional<std::string> ipv6;
        bool detected;
    };
    const Case kCases[] = {
        {"no table lists", std::nullopt, std::nullopt, false},
        {"an IPv4 table", std::string("filter\nnat\n"), std::nullopt, true},
        {"an IPv4 table without a line feed", std::string("filter"), std::nullopt, true},
        {"empty IPv4 list, no IPv6 list", std::string(""), std::nullopt, false},
        {"empty IPv4 list, an IPv6 table", std::string(""), std::string("filter\n"), true},
        {"an empty first IPv4 line, an IPv6 table", std::string("\nfilter\n"),
         std::string("mangle\n"), true},
        {"an empty first IPv4 line, nothing else", std::string("\nfilter\n"), std::string("\n"),
         false},
        {"no IPv4 list, an IPv6 table", std::nullopt, std::string("filter\n"), true},
        {"an IPv4 table wins over an empty IPv6 list", std::string("raw\n"), std::string(""), true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir root;
        // mkdir makes one level at a time, so "proc" has to exist before "proc/net".
        ASSERT_EQ(mkdir(root.Join("proc").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(root.Join("proc/net").c_str(), 0755), 0);
        if (c.ipv4) root.WriteFile("proc/net/ip_tables_names", *c.ipv4);
        if (c.ipv6) root.WriteFile("proc/net/ip6_tables_names", *c.ipv6);
        Engine::detail::SetSystemRootForTesting(root.path());
        // An EXPECT and not an ASSERT, so that a failed case still goes on to the next line. That
        // line takes the system root off this folder before the TempDir leaves scope at the end of
        // the round.
        EXPECT_EQ(DetectFirewall(), c.detected);
        Engine::detail::SetSystemRootForTesting("");
    }
}

}  // namespace
