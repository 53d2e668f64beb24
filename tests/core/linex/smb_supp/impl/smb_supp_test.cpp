/*
 * Checks the reading of resolv.conf, the DNS domain taken from it or from the host name, and the
 * lookups and connections built on these. Each fixture points the library at a file in a temporary
 * folder through a global path, which is set before the code under test runs and reset in the
 * destructor. Tests that depend on the host name or on hosts entries run their checks in a
 * throw-away root, so neither the machine's settings nor a real DNS server influences them. Output
 * arguments start with a marker such as "stale" or "unchanged", which shows whether a function
 * replaced them or left them alone.
 */
#include "core/linex/smb_supp/smb_supp.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/linex/smb_supp/impl/smb_supp_detail.h"
#include "core/linex/smb_supp/socket_address.h"
#include "core/linex/smb_supp/tcp_socket.h"
#include "tests/support/helper_steps.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throwaway_root.h"

namespace {

using Strings = std::vector<std::string>;

// Points the helpers at a resolv.conf of the test's own for the fixture's lifetime.
class ResolvConfTest : public ::testing::Test {
protected:
    // Runs before path_ is destroyed, so the global pointer does not outlast its string.
    ~ResolvConfTest() override { LinuxEx::detail::SetResolvConfPathForTesting(nullptr); }

    // May be called repeatedly in one test. The assignment can move the string's buffer, so the
    // pointer is handed over anew each time.
    void Use(const std::string& content) {
        path_ = dir_.WriteFile("resolv.conf", content);
        LinuxEx::detail::SetResolvConfPathForTesting(path_.c_str());
    }
    // Join only forms the path; nothing is written there.
    void UseMissingFile() {
        path_ = dir_.Join("missing");
        LinuxEx::detail::SetResolvConfPathForTesting(path_.c_str());
    }

    test_support::TempDir dir_;
    std::string path_;
};

// In the body, the machine is named `host_name` (a private UTS namespace of the root's child).
void WithHostName(const char* host_name) {
    // Call it only inside the body of a root's Run: unshare moves the calling process itself into
    // the new namespace, and the name stays changed there. It needs the rights that the throw-away
    // root gives.
    ASSERT_EQ(unshare(CLONE_NEWUTS), 0);
    ASSERT_EQ(sethostname(host_name, strlen(host_name)), 0);
}

TEST_F(ResolvConfTest, ReadsNameServersAndTheLastDomain) {
    // In the first case the later of two domain lines wins and the indented "nameserver" does not
    // count. In the second, "search" is no substitute for "domain". In the last, "nameserver "
    // takes 11 bytes of the 1,023-byte piece, which leaves 1,012 letters for the value; the other
    // 988 form a piece without a keyword and are dropped.
    struct Case {
        std::string content;
        Strings name_servers;
        Strings domains;
    } const kCases[] = {
        {"domain a.example\ndomain b.example\nnameserver 10.0.0.1\n  nameserver 10.0.0.2\n",
         {"10.0.0.1"},
         {"b.example"}},
        {"# comment\nsearch s.example\noptions ndots:2\nnameserver 1.1.1.1\ndomain d.example\n"
         "nameserver 2.2.2.2\n",
         {"1.1.1.1", "2.2.2.2"},
         {"d.example"}},
        // Blanks of any kind after the keyword; a keyword alone is no entry.
        {"nameserver\nnameserver\t3.3.3.3 trailing\ndomain\tt.example", {"3.3.3.3"}, {"t.example"}},
        // A line is read in pieces of 1,023 bytes: a field ends with its piece.
        {"domain x.example\nnameserver " + std::string(2000, 'a') + "\n",
         {std::string(1012, 'a')},
         {"x.example"}},
    };
    for (const Case& c : kCases) {
        Use(c.content);
        // Both lists start filled, so that a function that appends instead of replacing fails the
        // comparison.
        Strings name_servers = {"stale"}, domains = {"stale"};
        ReadResolvConf(name_servers, domains);
        EXPECT_EQ(name_servers, c.name_servers) << c.content;
        EXPECT_EQ(domains, c.domains) << c.content;

        // The list still holds the right answer from the call before; reading again must give it
        // once, not twice.
        ReadNameServers(name_servers);
        EXPECT_EQ(name_servers, c.name_servers);
        ReadDnsDomains(domains);
        EXPECT_EQ(domains, c.domains);
    }
}

TEST_F(ResolvConfTest, MissingFileGivesNoNameServers) {
    UseMissingFile();
    Strings name_servers = {"stale"};
    ReadNameServers(name_servers);
    EXPECT_TRUE(name_servers.empty());
}

// The domain is what follows the first dot of the host name: "h.corp.local" gives "corp.local". A
// name without a dot, or with nothing after it, gives no domain at all rather than an empty one.
TEST_F(ResolvConfTest, WithoutDomainLineTheHostNameGivesTheDomain) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    struct Case {
        const char* host_name;
        Strings domains;
    } const kCases[] = {
        {"h.corp.local", {"corp.local"}},
        {"plainhost", {}},
        {"trailing.", {}},
    };
    Use("nameserver 10.0.0.1\n");
    for (const Case& c : kCases) {
        // Every case gets a root of its own, which lasts until Run returns, so one case's host
        // name does not carry over to the next.
        test_support::ThrowawayRoot().Run([&] {
            WithHostName(c.host_name);
            std::string name = "stale";
            GetLocalHostName(name);
            EXPECT_EQ(name, c.host_name);
            Strings domains;
            ReadDnsDomains(domains);
            EXPECT_EQ(domains, c.domains) << c.host_name;
        });
    }
}

// A root whose names come from its own hosts file alone, so that no lookup leaves the machine.
class NameLookupTest : public ResolvConfTest {
protected:
    void SetUp() override {
        SKIP_WITHOUT_THROWAWAY_ROOT();
        root_.Bind(dir_.WriteFile("hosts",
                                  "127.0.0.1 localhost\n127.0.0.9 a.example\n"
                                  "127.0.0.2 multi.test\n127.0.0.3 multi.test\n"),
                   "/etc/hosts");
        root_.Bind(dir_.WriteFile("nsswitch.conf", "hosts: files\n"), "/etc/nsswitch.conf");
    }

    test_support::ThrowawayRoot root_;
};

TEST_F(NameLookupTest, DnsServersAreTheDomainsAddressesElseTheNameServers) {
    struct Case {
        const char* content;
        Strings servers;
    } const kCases[] = {
        {"domain a.example\nnameserver 10.0.0.1\nnameserver 10.0.0.2\n", {"127.0.0.9"}},
        {"domain unknown.invalid\nnameserver 10.0.0.2\nnameserver 10.0.0.1\n",
         {"10.0.0.2", "10.0.0.1"}},
    };
    for (const Case& c : kCases) {
        Use(c.content);
        root_.Run([&] {
            Strings servers = {"stale"};
            GetDnsServerAddresses(servers);
            EXPECT_EQ(servers, c.servers) << c.content;
        });
    }
}

TEST_F(NameLookupTest, AddressTextOfANameOrANumber) {
    root_.Run([] {
        struct Case {
            const char* host;
            bool found;
            const char* text;
        } const kCases[] = {
            {"127.0.0.1", true, "127.0.0.1"},
            {"a.example", true, "127.0.0.9"},
            {"::1", true, "::1"},
            {"unknown.invalid", false, "unchanged"},
            {"", false, "unchanged"},
        };
        for (const Case& c : kCases) {
            // On failure the text must stay as it was, unlike the lists above, which are emptied.
            std::string text = "unchanged";
            EXPECT_EQ(ResolveHostToAddressText(c.host, text), c.found) << c.host;
            EXPECT_EQ(text, c.text) << c.host;
        }
    });
}

TEST_F(NameLookupTest, NameWithSeveralAddressesConnectsToTheFirstThatAccepts) {
    // Only the second address listens.
    {
        // The inner scope closes this listener before the next part opens its own on the same
        // address.
        test_support::LoopbackListener listener("127.0.0.3");
        root_.Run([&] {
            TCPSocket socket("multi.test", static_cast<unsigned>(listener.port()), 1000);
            ASSERT_NE(socket.GetDescriptor(), -1);
            EXPECT_EQ(test_support::PeerAddress(socket.GetDescriptor()), "127.0.0.3");
        });
    }
    // Both listen: the resolver's first.
    test_support::LoopbackListener second("127.0.0.3");
    // Takes the port that `second` was given, because the socket tries both addresses with one
    // port number.
    test_support::LoopbackListener first("127.0.0.2", second.port());
    root_.Run([&] {
        std::vector<SocketAddress> list;
        ASSERT_TRUE(ResolveSocketAddresses(list, "multi.test", 0, SOCK_STREAM, 0,
                                           static_cast<unsigned>(first.port()), true));
        ASSERT_EQ(list.size(), 2u);
        char expected[64];
        // The expected peer is read from the resolver's own list instead of being written down, as
        // the order of the two addresses is the resolver's choice.
        ASSERT_TRUE(SocketAddressToText(list[0], expected, sizeof expected, false));
        TCPSocket socket("multi.test", static_cast<unsigned>(first.port()), 0);
        EXPECT_EQ(test_support::PeerAddress(socket.GetDescriptor()), expected);
    });
    // None listens.
    const int closed = test_support::ClosedLoopbackPort();
    root_.Run([&] {
        TCPSocket socket("multi.test", static_cast<unsigned>(closed), 500);
        EXPECT_EQ(socket.GetDescriptor(), -1);
        // Sending on a socket that did not connect must report failure.
        EXPECT_FALSE(socket.Send("x", 1, nullptr, 0, nullptr, 0));
    });
}

// An empty host must be turned away before the resolver is asked, both when resolving and when
// connecting. The last step is the control: with a numeric host the count rises to 1, which shows
// that the zeros before it mean something.
TEST(SocketResolverTest, EmptyHostCallsNoResolver) {
    test_support::ExpectHelperSteps("resolver_calls_helper",
                                    {{"resolve:", "false 0 calls=0"},
                                     {"connect::80", "-1 calls=0"},
                                     {"resolve:127.0.0.1", "true 3 calls=1"}},
                                    {});
}

}  // namespace
