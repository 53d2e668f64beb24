/*
 * Checks how the browser turns a name into a host: which helper commands it tries and in what
 * order, what it keeps after success, refusal or failure, and how the address reaches the socket
 * code. Tests script the fake helper's answers, resolve names inside RunInRoot and compare the
 * recorded commands. A command without a scripted answer counts as a failed step, so leaving
 * answers out is how a test pushes resolution on to the next one. The browser's cache carries over
 * between the calls of a test, which makes their order significant.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/include/file/file.h"
#include "core/linex/smb_supp/impl/smb_browser_detail.h"
#include "core/linex/smb_supp/impl/vsamba_output.h"
#include "core/linex/smb_supp/smb_supp.h"
#include "core/linex/smb_supp/socket_address.h"
#include "core/linex/smb_supp/tcp_socket.h"
#include "tests/core/linex/smb_supp/impl/browser_test_support.h"
#include "tests/support/error_expect.h"
#include "tests/support/loopback_listener.h"

namespace {

using HostInfo = SambaBrowserImpl::HostInfo;
using Commands = std::vector<std::vector<std::string>>;
using smb_test::ReportHost;

constexpr char kSource[] = "core/linex/smb_supp/impl/smb_browser";

// Calls ResolveHost with the order of the last two arguments swapped: here credentials come before
// the workgroup. A null result stays null through the cast, so callers can test it directly.
HostInfo* Resolve(const std::u16string& name, Common::Error& error,
                  const SmbCredentials* credentials = nullptr,
                  LinuxEx::BaseHolder* workgroup = nullptr) {
    return static_cast<HostInfo*>(
        GetSambaBrowser()->ResolveHost(name, error, workgroup, credentials));
}

// Returns the code of the error below the head, or 0 when there is no error or it has no cause.
uint32_t CauseCode(const Common::Error& error) {
    const Common::ErrorInfo* head = error.GetHead();
    return head && head->next ? head->next->code : 0;
}

class HostResolutionTest : public smb_test::BrowserRootTest {};

// Only the final status command is answered, so all three resolve commands before it are tried
// first. The helper gets the name in upper case, which is also the host's name, while netbios_name
// keeps the spelling of the answer.
TEST_F(HostResolutionTest, AsksEachDnsServerThenTheHelperAloneThenTheHostItself) {
    WriteResolvConf("nameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    fake_->Answer({"status", "FILESRV"}, 0, "10.0.0.5 FileSrv WG -\n");
    RunInRoot([&] {
        Common::Error error;
        HostInfo* host = Resolve(u"fileSrv", error);
        ASSERT_NE(host, nullptr);
        EXPECT_FALSE(error.Failed());
        EXPECT_EQ(host->name, u"FILESRV");
        EXPECT_EQ(host->address, "10.0.0.5");
        EXPECT_EQ(host->netbios_name, u"FileSrv");
        EXPECT_EQ(fake_->Commands(), (Commands{{"resolve", "10.0.0.1", "FILESRV"},
                                               {"resolve", "10.0.0.2", "FILESRV"},
                                               {"resolve", "FILESRV"},
                                               {"status", "FILESRV"}}));
        // Cached now, in its workgroup: no helper.
        fake_->ClearCalls();
        EXPECT_EQ(Resolve(u"FILESRV", error), host);
        std::string address;
        EXPECT_TRUE(GetSambaBrowserImpl()->ResolveHostAddress("filesrv", address, error));
        EXPECT_EQ(address, "10.0.0.5");
        EXPECT_TRUE(fake_->Calls().empty());
    });
}

// ALIAS is answered as REAL, and the host returned carries that name. "known" was reported
// beforehand, so it is found in the cache and its scripted answer is not needed for the lookup.
TEST_F(HostResolutionTest, AnswerUnderAnotherNameGivesTheRequestedHostOfItsWorkgroup) {
    fake_->Answer({"resolve", "ALIAS"}, 0, "10.0.0.5 REAL WG M\n");
    fake_->Answer({"resolve", "KNOWN"}, 0, "10.0.0.6 REAL2 WG M\n");
    RunInRoot([&] {
        HostInfo* known = ReportHost("WG", "known", "");
        Common::Error error;
        HostInfo* alias = Resolve(u"alias", error);
        ASSERT_NE(alias, nullptr);
        EXPECT_EQ(alias->name, u"REAL");
        EXPECT_EQ(Resolve(u"Known", error, nullptr, nullptr), known);
        EXPECT_EQ(fake_->Commands(), (Commands{{"resolve", "ALIAS"}}));  // known is cached
        // Known hosts resolve through the helper only for their addresses.
        std::string address = "stale";
        // Success here does not promise an address: the host is known, but none was reported for
        // it. The text starts as "stale" to show that it is overwritten.
        EXPECT_TRUE(GetSambaBrowserImpl()->ResolveHostAddress("known", address, error));
        EXPECT_EQ(address, "");
    });
}

// A host that refuses the status query still proves that it exists. It is kept as a placeholder
// with a name but no workgroup or address, so that credentials can be supplied for it later.
TEST_F(HostResolutionTest, HostDenyingAccessIsAPlaceholder) {
    fake_->Answer({"status", "LOCKED"}, 5);
    fake_->Answer({"status", "LOCKED", "DOM\\u", "wrong"}, 5);
    RunInRoot([&] {
        Common::Error error;
        HostInfo* placeholder = Resolve(u"locked", error);
        // Host and error are both set here, so a caller that looks only at the pointer would miss
        // the refusal.
        ASSERT_NE(placeholder, nullptr);
        EXPECT_TRUE(
            test_support::ErrorIs(error, {0x590051, 2786, kSource, "GetVsambaError", 1420}));
        EXPECT_EQ(CauseCode(error), kFileErrorAccessDenied);
        EXPECT_EQ(placeholder->name, u"LOCKED");
        EXPECT_EQ(placeholder->workgroup, nullptr);
        EXPECT_EQ(placeholder->address, "");
        EXPECT_TRUE(placeholder->credentials_changed);

        fake_->ClearCalls();
        // The repeated lookup is answered from the cache, with the same placeholder but a
        // different error: access denied is now the head itself, raised in ResolveHost.
        EXPECT_EQ(Resolve(u"LOCKED", error), placeholder);
        EXPECT_TRUE(test_support::ErrorIs(
            error, {kFileErrorAccessDenied, 2201, kSource, "ResolveHost", 2547}));
        std::string address = "stale";
        EXPECT_TRUE(GetSambaBrowserImpl()->ResolveHostAddress("locked", address, error));
        EXPECT_EQ(address, "");
        address = "stale";
        EXPECT_TRUE(SmbResolveHostName("locked", address));
        EXPECT_EQ(address, "");
        // An empty address is no socket address.
        std::vector<SocketAddress> list;
        // The name resolves to an empty text, which must fail here rather than yield an entry for
        // port 445.
        EXPECT_FALSE(ResolveSocketAddresses(list, "locked", 0, SOCK_STREAM, 0, 445, false));
        EXPECT_TRUE(fake_->Calls().empty());

        // Refused credentials are taken off the host again.
        const SmbCredentials wrong = {u"DOM\\u", u"wrong"};
        // Supplying credentials makes the browser go to the helper again. The three commands
        // checked below all belong to this call, and the attempt without credentials still comes
        // before the one with them.
        EXPECT_EQ(Resolve(u"locked", error, &wrong), placeholder);
        EXPECT_TRUE(
            test_support::ErrorIs(error, {0x590051, 2786, kSource, "GetVsambaError", 1420}));
        EXPECT_EQ(CauseCode(error), kFileErrorAccessDenied);
        EXPECT_FALSE(placeholder->credentials.IsSet());
        EXPECT_EQ(fake_->Commands(), (Commands{{"resolve", "LOCKED"},
                                               {"status", "LOCKED"},
                                               {"status", "LOCKED", "DOM\\u", "wrong"}}));
    });
}

// The first lookup is refused and leaves a placeholder. The second, with credentials, fills in the
// address and workgroup on that same object, so pointers handed out earlier stay useful.
TEST_F(HostResolutionTest, PlaceholderTakesWhatTheCredentialedStatusReports) {
    fake_->Answer({"status", "LOCKED"}, 5);
    fake_->Answer({"status", "LOCKED", "u", "right"}, 0, "10.0.0.9 Locked Office -\n");
    RunInRoot([&] {
        Common::Error error;
        HostInfo* placeholder = Resolve(u"locked", error);
        ASSERT_NE(placeholder, nullptr);
        const SmbCredentials right = {u"u", u"right"};
        EXPECT_EQ(Resolve(u"locked", error, &right), placeholder);
        EXPECT_FALSE(error.Failed());
        EXPECT_EQ(placeholder->address, "10.0.0.9");
        ASSERT_NE(placeholder->workgroup, nullptr);
        EXPECT_EQ(placeholder->workgroup->name, u"Office");
        // The host of the workgroup answers for the name from now on, with the credentials.
        HostInfo* listed = Resolve(u"locked", error);
        ASSERT_NE(listed, nullptr);
        // Two objects now stand for one machine: the placeholder and the host listed in Office.
        // The credentials have to be on both, or later work through the listed host would be
        // refused.
        EXPECT_NE(listed, placeholder);
        EXPECT_EQ(listed->credentials.user, u"u");
    });
}

// Statuses 6 and 12 both give a disconnected cause, and a name without any answer gives not found.
// No placeholder is made in these cases, unlike for a refusal.
TEST_F(HostResolutionTest, StatusErrorsOfAnUnknownHost) {
    fake_->Answer({"status", "DOWN"}, 6);
    fake_->Answer({"status", "TIRED"}, 12);
    RunInRoot([&] {
        struct Case {
            const char16_t* name;
            uint32_t cause;
        } const kCases[] = {{u"down", kFileErrorDisconnected},
                            {u"tired", kFileErrorDisconnected},
                            {u"nothing", kFileErrorNotFound}};
        for (const Case& c : kCases) {
            Common::Error error;
            EXPECT_EQ(Resolve(c.name, error), nullptr);
            EXPECT_EQ(error.GetCode(), 0x590051u);
            EXPECT_EQ(CauseCode(error), c.cause);
        }
        Common::Error error;
        // An empty name is turned down by ResolveHost itself, so the code is at the head and not
        // wrapped in 0x590051.
        EXPECT_EQ(Resolve(u"", error), nullptr);
        EXPECT_TRUE(
            test_support::ErrorIs(error, {kFileErrorNotFound, 2247, kSource, "ResolveHost", 2510}));
    });
}

// The entry is stored under the upper-case name. It is still there exactly 60 seconds after the
// first failure, and gone 61 seconds after the second.
TEST_F(HostResolutionTest, FailedResolutionIsForgottenAfterAMinute) {
    RunInRoot([&] {
        Common::Error error;
        EXPECT_EQ(Resolve(u"ghost", error), nullptr);
        EXPECT_TRUE(LinuxEx::detail::HasResolveCacheEntryForTesting(u"GHOST"));
        clock_.Advance(60);
        EXPECT_TRUE(LinuxEx::detail::HasResolveCacheEntryForTesting(u"GHOST"));
        // A fresh failure does not keep the helper from being asked again.
        fake_->ClearCalls();
        EXPECT_EQ(Resolve(u"ghost", error), nullptr);
        // With no name server configured, a full attempt is two commands: resolve and status.
        EXPECT_EQ(fake_->Commands().size(), 2u);
        clock_.Advance(61);
        EXPECT_FALSE(LinuxEx::detail::HasResolveCacheEntryForTesting(u"GHOST"));
    });
}

TEST_F(HostResolutionTest, SocketFallsBackToNetBiosNames) {
    test_support::LoopbackListener listener;
    fake_->Answer({"resolve", "ONLYNB"}, 0, "127.0.0.1 ONLYNB WG M\n");
    fake_->Answer({"resolve", "SIXONLY"}, 0, "::1 SIXONLY WG M\n");
    RunInRoot([&] {
        std::string address = "unchanged";
        // The plain resolver does not know the name, leaves the output untouched and does not
        // involve the helper. The fallback belongs to TCPSocket below.
        EXPECT_FALSE(ResolveHostToAddressText("onlynb", address));
        EXPECT_EQ(address, "unchanged");
        EXPECT_TRUE(fake_->Calls().empty());

        TCPSocket socket("onlynb", static_cast<unsigned>(listener.port()), 500);
        // Must hold before Accept, as without a connected socket there would be no connection to
        // take.
        ASSERT_NE(socket.GetDescriptor(), -1);
        const int peer = listener.Accept();
        EXPECT_NE(peer, -1);
        close(peer);

        // The helper does answer for this name, but with an IPv6 address, which the socket does
        // not accept.
        TCPSocket not_ipv4("sixonly", static_cast<unsigned>(listener.port()), 500);
        EXPECT_EQ(not_ipv4.GetDescriptor(), -1);
        fake_->ClearCalls();
        // An empty name fails without the helper being asked.
        TCPSocket empty("", static_cast<unsigned>(listener.port()), 500);
        EXPECT_EQ(empty.GetDescriptor(), -1);
        EXPECT_TRUE(fake_->Calls().empty());
    });
}

// The name server and the bare query come first, and the master that listed the host is asked
// last, at its own address. Names go to the helper as UTF-8 in upper case, so the umlauts have to
// be converted as well as the ASCII letters.
TEST_F(HostResolutionTest, HostListedByAMasterIsResolvedThroughItLastInUtf8) {
    WriteResolvConf("nameserver 10.0.0.53\n");
    fake_->Answer({"resolve", "10.0.0.1", "D\xc3\x84T\xc3\x84"}, 0,
                  "10.0.0.8 D\\xc3\\xa4t\\xc3\\xa4 B\xc3\xbcr\xc3\xb6 -\n");
    // The helper writes non-ASCII bytes of names as backslash escapes in text. They must be
    // decoded before the name is shown or sent back.
    fake_->Answer({"shares", "*", "*", "*", "*"}, 0, "Bel\\xc3\\xa9n x\n");
    fake_->Answer({"mount", "*", "*", "*", "*", "*", "*"}, 0, "", true);
    RunInRoot([&] {
        LinuxEx::detail::SetMountOperationsForTesting(nullptr);
        HostInfo* master = ReportHost("B\xc3\xbcr\xc3\xb6", "M\xc3\xa4ster", "10.0.0.1", true);
        // Names the host as a member of the master's workgroup without giving an address, so the
        // address has to be resolved.
        AddHost("d\xc3\xa4t\xc3\xa4 B\xc3\xbcr\xc3\xb6 listed", master);
        Common::Error error;
        auto* member = static_cast<HostInfo*>(
            browser().ResolveHost(u"D\u00e4t\u00e4", error, master->workgroup, nullptr));
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->source_master, master);
        ASSERT_TRUE(browser().SetHostCredentials(member, {u"\u00dcn\u00ef", u"p\u00e4ss"}));
        auto shares = browser().CreateShareIterator(member, error);
        ASSERT_NE(shares, nullptr);
        EXPECT_EQ(member->netbios_name, u"D\u00e4t\u00e4");
        ASSERT_NE(shares->Get(), nullptr);
        EXPECT_EQ(shares->Get()->name, u"Bel\u00e9n");
        std::u16string path;
        // The share is asked for with a capital accented letter, but the mount command below
        // carries the listed spelling.
        ASSERT_FALSE(browser().MountShare(member, u"bel\u00c9n", path).Failed());
        const std::string dir(path.begin(), path.end());
        // A hex escape runs on for as long as hex digits follow, so a letter from a to f right
        // after one would need a split literal.
        const std::string name = "D\xc3\xa4t\xc3\xa4", user = "\xc3\x9cn\xc3\xaf",
                          password = "p\xc3\xa4ss";
        EXPECT_EQ(fake_->Commands(),
                  (Commands{{"resolve", "10.0.0.53", "D\xc3\x84T\xc3\x84"},
                            {"resolve", "D\xc3\x84T\xc3\x84"},
                            {"resolve", "10.0.0.1", "D\xc3\x84T\xc3\x84"},
                            {"shares", "10.0.0.8", name, user, password},
                            {"mount", "10.0.0.8", name, "Bel\xc3\xa9n", dir, user, password}}));
    });
}

}  // namespace
