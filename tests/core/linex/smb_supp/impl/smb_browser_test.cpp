/*
 * Checks the browser's stored credentials, its cache of workgroups, hosts and shares, and the
 * iterators that walk it. The fixture gives each test a fresh browser, and ReportHost fills the
 * cache directly, without a run of the helper. Lookups then return holders, which are passed back
 * in to reach their names, descriptions, shares or neighbours. The record of the fake helper tells
 * whether an answer came from the cache or from a helper run.
 */
#include "core/linex/smb_supp/smb_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/include/file/file.h"
#include "tests/core/linex/smb_supp/impl/browser_test_support.h"
#include "tests/support/error_expect.h"

namespace {

using HostInfo = SambaBrowserImpl::HostInfo;
using Iterator = LinuxEx::BaseBrowser::Iterator;
using smb_test::ReportHost;

constexpr char kSource[] = "core/linex/smb_supp/impl/smb_browser";

// The names of the holders from the iterator's position to its end.
std::vector<std::u16string> Names(Iterator* iterator) {
    std::vector<std::u16string> names;
    // A null iterator gives an empty list, so a failed creation shows up as a mismatch in the
    // caller's comparison and not as a crash.
    if (iterator == nullptr) return names;
    // This moves the caller's iterator to its end, so anything to be checked at the start position
    // must be read before the call.
    for (LinuxEx::BaseHolder* holder; (holder = iterator->Get()) != nullptr; iterator->Next())
        names.push_back(holder->name);
    iterator->Next();  // at the end: nothing happens
    EXPECT_EQ(iterator->Get(), nullptr);
    return names;
}

using Names16 = std::vector<std::u16string>;
using SmbBrowserTest = smb_test::FakeHelperTest;

TEST_F(SmbBrowserTest, OneBrowserPerProcess) {
    LinuxEx::SambaBrowser* first = GetSambaBrowser();
    EXPECT_EQ(GetSambaBrowser(), first);
    EXPECT_EQ(first, &browser());
}

TEST_F(SmbBrowserTest, DefaultCredentialsNeedAUserName) {
    SmbCredentials read;
    EXPECT_FALSE(browser().GetDefaultCredentials(read));
    EXPECT_FALSE(browser().SetDefaultCredentials({u"", u"secret"}));
    // The refused call must not have stored anything, not even the password.
    EXPECT_FALSE(browser().GetDefaultCredentials(read));
    EXPECT_TRUE(browser().SetDefaultCredentials({u"DOM\\user", u"secret"}));
    ASSERT_TRUE(browser().GetDefaultCredentials(read));
    EXPECT_EQ(read.user, u"DOM\\user");
    EXPECT_EQ(read.password, u"secret");
    // Only the user name is required. An empty password is accepted and replaces the earlier
    // "secret".
    EXPECT_TRUE(browser().SetDefaultCredentials({u"other", u""}));
    ASSERT_TRUE(browser().GetDefaultCredentials(read));
    EXPECT_EQ(read.user, u"other");
    EXPECT_EQ(read.password, u"");
}

TEST_F(SmbBrowserTest, HostCredentials) {
    HostInfo* host = ReportHost("WG", "FILESRV", "10.0.0.5");
    SmbCredentials read;
    EXPECT_FALSE(browser().GetHostCredentials(host, read));
    EXPECT_FALSE(browser().SetHostCredentials(host, {u"", u"p"}));
    EXPECT_TRUE(browser().SetHostCredentials(host, {u"u", u"p"}));
    ASSERT_TRUE(browser().GetHostCredentials(host, read));
    EXPECT_EQ(read.user, u"u");
    EXPECT_EQ(read.password, u"p");
    // A workgroup is a holder too, but not one that can carry host credentials, so it is refused
    // like a null holder.
    EXPECT_FALSE(browser().SetHostCredentials(host->workgroup, {u"u", u"p"}));
    EXPECT_FALSE(browser().GetHostCredentials(nullptr, read));
}

TEST_F(SmbBrowserTest, HoldersOfTheWrongKindAreRefused) {
    HostInfo* host = ReportHost("WG", "FILESRV", "10.0.0.5");
    Common::Error error;
    // The expected error includes the function and the source line that raised it, so the numbers
    // passed below have to follow when code moves in the browser's source.
    const auto not_found = [](const char* function, int line) {
        return test_support::ExpectedError{kFileErrorNotFound, 2247, kSource, function, line};
    };
    EXPECT_EQ(browser().CreateHostIterator(host, error), nullptr);
    EXPECT_TRUE(test_support::ErrorIs(error, not_found("CreateHostIterator", 512)));
    EXPECT_EQ(browser().CreateShareIterator(host->workgroup, error), nullptr);
    EXPECT_TRUE(test_support::ErrorIs(error, not_found("CreateShareIterator", 541)));
    EXPECT_EQ(browser().CreateIteratorByHolder(nullptr, error), nullptr);
    EXPECT_TRUE(test_support::ErrorIs(error, not_found("CreateIteratorByHolder", 603)));
    EXPECT_EQ(browser().FindShare(host->workgroup, u"share", error), nullptr);
    EXPECT_TRUE(test_support::ErrorIs(error, not_found("FindShare", 648)));
    // The holder is of the right kind here; the empty share name alone causes the refusal, with
    // the same error as a wrong holder.
    EXPECT_EQ(browser().FindShare(host, u"", error), nullptr);
    EXPECT_TRUE(test_support::ErrorIs(error, not_found("FindShare", 648)));
    std::u16string name;
    EXPECT_TRUE(test_support::ErrorIs(browser().GetNameByHolder(nullptr, name),
                                      not_found("GetNameByHolder", 671)));
    EXPECT_FALSE(browser().GetNameByHolder(host, name).Failed());
    EXPECT_EQ(name, u"FILESRV");
    // The old text proves that a successful GetHostDescription overwrites its output even when the
    // host has no description.
    std::u16string description = u"stale";
    EXPECT_FALSE(browser().GetShareDescription(host, description));
    EXPECT_FALSE(browser().GetHostDescription(nullptr, description));
    EXPECT_TRUE(browser().GetHostDescription(host, description));
    EXPECT_EQ(description, u"");
    EXPECT_EQ(browser().GetShareMountPath(host), "");
    EXPECT_EQ(browser().GetHostWorkgroup(host), host->workgroup);
    EXPECT_EQ(browser().GetHostWorkgroup(host->workgroup), nullptr);
    EXPECT_EQ(browser().FindCachedShare(host->workgroup, u"share"), nullptr);
    // Neither the refusals nor the reads of cached names and descriptions may start the helper.
    EXPECT_TRUE(fake_.Calls().empty());
}

TEST_F(SmbBrowserTest, ShareAskedForByNameIsCachedButNotListed) {
    HostInfo* host = ReportHost("WG", "FILESRV", "10.0.0.5");
    // In each line the name ends at the first blank and the rest is the description: "Public
    // Shared files" gives "Public" and "Shared files". "Zed " has a name only.
    fake_.Answer({"shares", "10.0.0.5", "FILESRV"}, 0, "Public Shared files\nZed \n");
    Common::Error error;
    // The helper's list has no "Hidden", yet the lookup succeeds: FindShare makes a holder for a
    // name that nobody has reported.
    LinuxEx::BaseHolder* hidden = browser().FindShare(host, u"Hidden", error);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(error.Failed());
    // Share names match without regard to case, so another spelling must find the same holder and
    // not make a second one.
    EXPECT_EQ(browser().FindShare(host, u"HIDDEN", error), hidden);
    EXPECT_EQ(browser().FindCachedShare(host, u"hidden"), hidden);
    // FindCachedShare only looks and makes nothing. That "zed" is missing also shows that the
    // FindShare calls so far have not fetched the host's list.
    EXPECT_EQ(browser().FindCachedShare(host, u"zed"), nullptr);
    // Asked for first, reported later: listed.
    LinuxEx::BaseHolder* asked = browser().FindShare(host, u"public", error);

    auto shares = browser().CreateShareIterator(host, error);
    ASSERT_NE(shares, nullptr);
    EXPECT_FALSE(error.Failed());
    // "Hidden" is left out because the helper did not report it, while "public" now appears in the
    // helper's spelling.
    EXPECT_EQ(Names(shares.get()), (Names16{u"Public", u"Zed"}));
    // The holder from before the listing is still the one found, so pointers that callers kept
    // stay usable after the report.
    EXPECT_EQ(browser().FindCachedShare(host, u"PUBLIC"), asked);
    // A single run of the helper has served all the calls up to here.
    EXPECT_EQ(fake_.Commands(),
              (std::vector<std::vector<std::string>>{{"shares", "10.0.0.5", "FILESRV"}}));

    // Starting at an unlisted holder is allowed: the iterator gives that holder first and then the
    // listed shares. Get is checked before Names, which uses the iterator up.
    auto by_holder = browser().CreateIteratorByHolder(hidden, error);
    EXPECT_EQ(by_holder->Get(), hidden);
    EXPECT_EQ(Names(by_holder.get()), (Names16{u"Hidden", u"Public", u"Zed"}));
    std::u16string description;
    ASSERT_TRUE(
        browser().GetShareDescription(browser().FindCachedShare(host, u"PUBLIC"), description));
    EXPECT_EQ(description, u"Shared files");
}

TEST_F(SmbBrowserTest, IteratorsByHolderStartAtTheHolder) {
    HostInfo* alpha = ReportHost("Office", "alpha", "10.0.0.1");
    // "office" joins the existing "Office", whose first spelling is kept.
    HostInfo* beta = ReportHost("office", "beta", "10.0.0.2");
    ReportHost("Lab", "gamma", "10.0.0.3");
    ReportHost("Zoo", "delta", "10.0.0.4");
    Common::Error error;
    // "Lab" was added after "Office" but does not follow it here, so workgroups come in order of
    // name and not of arrival.
    EXPECT_EQ(Names(browser().CreateIteratorByHolder(alpha->workgroup, error).get()),
              (Names16{u"Office", u"Zoo"}));
    // Host names come back in capitals, and the walk stays inside the holder's workgroup: GAMMA
    // and DELTA do not appear.
    EXPECT_EQ(Names(browser().CreateIteratorByHolder(alpha, error).get()),
              (Names16{u"ALPHA", u"BETA"}));
    EXPECT_EQ(Names(browser().CreateIteratorByHolder(beta, error).get()), (Names16{u"BETA"}));
    EXPECT_FALSE(error.Failed());
    // Iterators made from a holder walk what is cached and do not ask the helper.
    EXPECT_TRUE(fake_.Calls().empty());
}

// The context is the test's own counter, handed back by the browser as an untyped pointer.
void CountWorkgroup(void* context) { ++*static_cast<int*>(context); }

TEST_F(SmbBrowserTest, WorkgroupAddedCallbackOncePerNewWorkgroup) {
    int added = 0;
    browser().SetWorkgroupAddedCallback(CountWorkgroup, &added);
    ReportHost("WG", "one", "10.0.0.1");
    ReportHost("wg", "two", "10.0.0.2");
    ReportHost("Other", "three", "10.0.0.3");
    // Three hosts but two workgroups, since "wg" and "WG" are the same one.
    EXPECT_EQ(added, 2);
    // Taking the callback out stops the count: "Third" is a new workgroup, yet added stays at 2.
    // It also leaves the browser without a pointer to this test's local variable.
    browser().SetWorkgroupAddedCallback(nullptr, nullptr);
    ReportHost("Third", "four", "10.0.0.4");
    EXPECT_EQ(added, 2);
}

}  // namespace
