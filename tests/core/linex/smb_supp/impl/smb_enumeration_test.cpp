/*
 * Runs the Samba browser's listings of workgroups, hosts and shares against a fake helper whose
 * answers are scripted per argument list. A test registers answers, asks the browser for an
 * iterator, and compares the names it yields, the errors, or the helper commands that were
 * recorded. The browser caches what it learns, so steps within a test build on each other, and the
 * recorded commands show whether a listing came from the cache. The later share tests also drive
 * the password callback, which stores credentials in the browser while a listing is still running.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common/error_text.h"
#include "core/include/file/file.h"
#include "core/linex/smb_supp/impl/smb_browser_detail.h"
#include "core/linex/smb_supp/impl/vsamba_output.h"
#include "tests/core/linex/smb_supp/impl/browser_test_support.h"
#include "tests/support/error_expect.h"

namespace {

using HostInfo = SambaBrowserImpl::HostInfo;
using Iterator = LinuxEx::BaseBrowser::Iterator;
using Commands = std::vector<std::vector<std::string>>;
using Names = std::vector<std::u16string>;
using smb_test::ReportHost;

constexpr char kSource[] = "core/linex/smb_supp/impl/smb_browser";

// Takes over the iterator and copies the names, so the result stays valid after the iterator is
// gone. A null iterator gives an empty list, which turns a failed listing into a mismatch of names
// instead of a crash.
Names NamesOf(std::unique_ptr<Iterator> iterator) {
    Names names;
    for (LinuxEx::BaseHolder* holder; iterator && (holder = iterator->Get()); iterator->Next())
        names.push_back(holder->name);
    return names;
}

class MasterEnumerationTest : public smb_test::BrowserRootTest {};

// The helper is asked once without a server and once for the name server in resolv.conf. Office is
// reported first but listed second, because the expected order is by name.
TEST_F(MasterEnumerationTest, RunsOncePerProcess) {
    WriteResolvConf("nameserver 10.0.0.53\n");
    fake_->Answer({"masters"}, 0, "10.0.0.1 MASTER1 Office M\n");
    fake_->Answer({"masters", "10.0.0.53"}, 0, "10.0.0.2 MASTER2 Lab M\n");
    RunInRoot([&] {
        Common::Error error;
        EXPECT_EQ(NamesOf(browser().CreateWorkgroupIterator(error)), (Names{u"Lab", u"Office"}));
        EXPECT_FALSE(error.Failed());
        EXPECT_EQ(fake_->Commands(), (Commands{{"masters"}, {"masters", "10.0.0.53"}}));
        // From here on the record must stay empty: the second listing and both lookups have to be
        // served from what the first enumeration found.
        fake_->ClearCalls();
        EXPECT_EQ(NamesOf(browser().CreateWorkgroupIterator(error)), (Names{u"Lab", u"Office"}));
        // The lookup ignores case, while the holder keeps the spelling the helper reported.
        LinuxEx::BaseHolder* office = browser().FindWorkgroup(u"OFFICE");
        ASSERT_NE(office, nullptr);
        EXPECT_EQ(office->name, u"Office");
        EXPECT_EQ(browser().FindWorkgroup(u"nowhere"), nullptr);
        EXPECT_TRUE(fake_->Calls().empty());
    });
}

// Starting the enumeration thread fails.
int RefuseThread(pthread_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST_F(MasterEnumerationTest, RunsOnTheCallersThreadWhenNoThreadStarts) {
    fake_->Answer({"masters"}, 0, "10.0.0.1 MASTER1 Office M\n");
    RunInRoot([&] {
        // Has to be in place before the first listing, which is what starts the enumeration.
        LinuxEx::detail::SetThreadStartForTesting(RefuseThread);
        Common::Error error;
        EXPECT_EQ(NamesOf(browser().CreateWorkgroupIterator(error)), (Names{u"Office"}));
        EXPECT_FALSE(error.Failed());
        EXPECT_NE(browser().FindWorkgroup(u"office"), nullptr);
        // One command for a listing plus a lookup: falling back to the caller's thread must not
        // make the enumeration run a second time.
        EXPECT_EQ(fake_->Commands(), (Commands{{"masters"}}));
        LinuxEx::detail::SetThreadStartForTesting(nullptr);
    });
}

class HostEnumerationTest : public smb_test::BrowserRootTest {};

// MASTER1 also appears in its own host list but is already known from ReportHost, so it must not
// show up twice. Names from the helper are listed in upper case: "member" becomes MEMBER.
TEST_F(HostEnumerationTest, EachNewMasterIsListedOnce) {
    fake_->Answer({"hosts", "10.0.0.1", "MASTER1"}, 0, "member WG first\nMASTER1 WG x\n");
    fake_->Answer({"hosts", "10.0.0.3", "MASTER2"}, 0, "late WG second\n");
    RunInRoot([&] {
        HostInfo* master = ReportHost("WG", "MASTER1", "10.0.0.1", true);
        Common::Error error;
        EXPECT_EQ(NamesOf(browser().CreateHostIterator(master->workgroup, error)),
                  (Names{u"MASTER1", u"MEMBER"}));
        EXPECT_EQ(master->master_state, 2);
        EXPECT_EQ(NamesOf(browser().CreateHostIterator(master->workgroup, error)),
                  (Names{u"MASTER1", u"MEMBER"}));
        EXPECT_EQ(fake_->Commands(), (Commands{{"hosts", "10.0.0.1", "MASTER1"}}));
        // A master reported later is read on the next listing, the first one not again.
        ReportHost("WG", "MASTER2", "10.0.0.3", true);
        EXPECT_EQ(NamesOf(browser().CreateHostIterator(master->workgroup, error)),
                  (Names{u"LATE", u"MASTER1", u"MASTER2", u"MEMBER"}));
        // The record was not cleared, so it covers all three listings: MASTER1 was asked in the
        // first only, MASTER2 in the third only.
        EXPECT_EQ(fake_->Commands(),
                  (Commands{{"hosts", "10.0.0.1", "MASTER1"}, {"hosts", "10.0.0.3", "MASTER2"}}));
        Common::Error found;
        auto* member = static_cast<HostInfo*>(
            browser().ResolveHost(u"member", found, master->workgroup, nullptr));
        ASSERT_NE(member, nullptr);
        // A host remembers the master whose list named it; the resolution tests show that master
        // being asked for the host's address.
        EXPECT_EQ(member->source_master, master);
    });
}

// The only known host is not a master, so the browser first looks for one: the bare query has no
// scripted answer, the name server then reports BOSS, and BOSS is asked for its hosts.
TEST_F(HostEnumerationTest, WorkgroupWithoutMasterAsksForOne) {
    WriteResolvConf("nameserver 10.0.0.53\n");
    fake_->Answer({"master", "10.0.0.53", "WG"}, 0, "10.0.0.1 BOSS WG M\n");
    // Of these three lines only the last yields a host. The first has no third field and the
    // second starts with a space, and neither name appears in the expected list.
    fake_->Answer({"hosts", "10.0.0.1", "BOSS"}, 0, "worker WG\n worker2 WG\nworker3 WG -\n");
    RunInRoot([&] {
        HostInfo* plain = ReportHost("WG", "plain", "10.0.0.7");
        Common::Error error;
        EXPECT_EQ(NamesOf(browser().CreateHostIterator(plain->workgroup, error)),
                  (Names{u"BOSS", u"PLAIN", u"WORKER3"}));
        EXPECT_EQ(fake_->Commands(), (Commands{{"master", "WG"},
                                               {"master", "10.0.0.53", "WG"},
                                               {"hosts", "10.0.0.1", "BOSS"}}));
    });
}

TEST_F(HostEnumerationTest, ThreadAndClientRunTogether) {
    // Under ThreadSanitizer: the enumeration thread fills the caches that the client then reads.
    fake_->Answer({"masters"}, 0, "10.0.0.1 MASTER1 Office M\n10.0.0.2  Office -\n");
    fake_->Answer({"hosts", "10.0.0.1", "MASTER1"}, 0, "member Office x\n");
    RunInRoot([&] {
        Common::Error error;
        // The first call on the browser is a lookup, not a listing. It can only succeed if it
        // waits for the enumeration, since Office is known from the helper's answer alone.
        LinuxEx::BaseHolder* office = browser().FindWorkgroup(u"Office");
        ASSERT_NE(office, nullptr);
        // The second line of the masters answer has an empty name between its two spaces, so that
        // host is listed under its address.
        EXPECT_EQ(NamesOf(browser().CreateHostIterator(office, error)),
                  (Names{u"10.0.0.2", u"MASTER1", u"MEMBER"}));
    });
}

class ShareEnumerationTest : public smb_test::FakeHelperTest {
protected:
    // Initialized after the base class is constructed. The browser owns the host, so the pointer
    // is good only until the browser is reset.
    HostInfo* host_ = smb_test::ReportHost("WG", "FILESRV", "10.0.0.5");
};

// The list is read at 0 seconds, reused at 200 and read again at 301. New credentials then force a
// third read although no more time has passed.
TEST_F(ShareEnumerationTest, ListIsReadAgainAfterFiveMinutesOrNewCredentials) {
    fake_.Answer({"shares", "10.0.0.5", "FILESRV"}, 0, "Public x\n");
    fake_.Answer({"shares", "10.0.0.5", "FILESRV", "u", "p"}, 0, "Private y\n");
    Common::Error error;
    EXPECT_EQ(NamesOf(browser().CreateShareIterator(host_, error)), (Names{u"Public"}));
    clock_.Advance(200);
    EXPECT_EQ(NamesOf(browser().CreateShareIterator(host_, error)), (Names{u"Public"}));
    clock_.Advance(100);
    EXPECT_EQ(fake_.Commands().size(), 1u);  // 300 seconds are still fresh
    clock_.Advance(1);
    EXPECT_EQ(NamesOf(browser().CreateShareIterator(host_, error)), (Names{u"Public"}));
    ASSERT_TRUE(browser().SetHostCredentials(host_, {u"u", u"p"}));
    // Public is absent from the answer for the new credentials but stays listed: a new read adds
    // to the known shares here.
    EXPECT_EQ(NamesOf(browser().CreateShareIterator(host_, error)), (Names{u"Private", u"Public"}));
    EXPECT_EQ(fake_.Commands(), (Commands{{"shares", "10.0.0.5", "FILESRV"},
                                          {"shares", "10.0.0.5", "FILESRV"},
                                          {"shares", "10.0.0.5", "FILESRV", "u", "p"}}));
    EXPECT_FALSE(error.Failed());
}

// The only scripted answer includes the default credentials, so Public can be listed only if they
// were passed on. Afterwards they can be read back from the host itself.
TEST_F(ShareEnumerationTest, DefaultCredentialsAreUsedAndKeptByTheHost) {
    fake_.Answer({"shares", "10.0.0.5", "FILESRV", "DOM\\def", "pw"}, 0, "Public x\n");
    ASSERT_TRUE(browser().SetDefaultCredentials({u"DOM\\def", u"pw"}));
    Common::Error error;
    EXPECT_EQ(NamesOf(browser().CreateShareIterator(host_, error)), (Names{u"Public"}));
    SmbCredentials kept;
    ASSERT_TRUE(browser().GetHostCredentials(host_, kept));
    EXPECT_EQ(kept.user, u"DOM\\def");
}

TEST_F(ShareEnumerationTest, StatusErrors) {
    // Gives the helper's exit status, the code expected at the head of the error and the code of
    // its cause. A zero status_parameter means that the parameter is not checked.
    struct Case {
        int status;
        uint32_t code;
        uint32_t cause;
        int64_t status_parameter;  // of the cause, when it is the helper's failure
    } const kCases[] = {
        {6, kFileErrorNotReady, Common::kPosixErrorCode, 0},
        {12, kFileErrorDisconnected, 0x59002F, 0},
        {127, kFileErrorNotReady, 0x590052, 127},
        {3, kFileErrorNotReady, 0x590052, 3},
    };
    for (const Case& c : kCases) {
        fake_.ClearAnswers();
        fake_.Answer({"shares", "*", "*", "*", "*"}, c.status);
        // Set again for each status, because 127 and 3 take the credentials off the host. Without
        // them the command would have three words and miss the five-word pattern above.
        ASSERT_TRUE(browser().SetHostCredentials(host_, {u"DOM\\user", u"Pw-S3cret"}));
        Common::Error error;
        EXPECT_EQ(browser().CreateShareIterator(host_, error), nullptr);
        ASSERT_EQ(error.GetCode(), c.code) << c.status;
        const std::u16string text = Common::GetErrorText(error);
        EXPECT_EQ(text.find(u"S3cret"), std::u16string::npos);
        EXPECT_EQ(text.find(u"user"), std::u16string::npos);
        // The errors form a list: the head is what the caller sees, next is what led to it.
        const Common::ErrorInfo* cause = error.GetHead()->next;
        ASSERT_NE(cause, nullptr);
        EXPECT_EQ(cause->code, c.cause);
        if (c.status_parameter != 0) {
            EXPECT_EQ(static_cast<int64_t>(cause->ops->GetIntParameter(cause, "Status")),
                      c.status_parameter);
        }
        // The host keeps its credentials only where the helper could not reach it.
        SmbCredentials kept;
        EXPECT_EQ(browser().GetHostCredentials(host_, kept), c.status == 6 || c.status == 12)
            << c.status;
    }
}

// With no callback to ask, the error comes from AskPassword. When a callback was asked but brought
// nothing new, it comes from EnumerateShares instead. The refused credentials are removed from the
// host.
TEST_F(ShareEnumerationTest, AccessDeniedWithoutPasswordCallback) {
    fake_.Answer({"shares", "*", "*", "*", "*"}, 5);
    ASSERT_TRUE(browser().SetHostCredentials(host_, {u"u", u"wrong"}));
    Common::Error error;
    EXPECT_EQ(browser().CreateShareIterator(host_, error), nullptr);
    EXPECT_TRUE(
        test_support::ErrorIs(error, {kFileErrorAccessDenied, 2201, kSource, "AskPassword", 1854}));
    SmbCredentials kept;
    EXPECT_FALSE(browser().GetHostCredentials(host_, kept));
}

// What the password callback of a test does.
struct PasswordAnswers {
    int calls = 0;
    std::vector<SmbCredentials> store;  // stored for the host, one per call; none: nothing
    // Selects the browser's default credentials instead of those of the host as the place to
    // store.
    bool store_default = false;
    Common::Error error;  // written by each call
    std::u16string last_share = u"unset";
};

// Each call uses the next entry of store. With two entries, calls 0 and 1 store something and call
// 2 only counts itself, records the share and writes the error.
void AnswerPassword(Common::Error& error, LinuxEx::BaseHolder* host, const std::u16string& share,
                    void* context) {
    auto* answers = static_cast<PasswordAnswers*>(context);
    const size_t call = static_cast<size_t>(answers->calls++);
    answers->last_share = share;
    if (call < answers->store.size()) {
        if (answers->store_default) {
            // Both setters are called from inside the listing that asked for the password, so the
            // browser has to accept being re-entered here.
            GetSambaBrowser()->SetDefaultCredentials(answers->store[call]);
        } else {
            GetSambaBrowser()->SetHostCredentials(host, answers->store[call]);
        }
    }
    error = answers->error;
}

// Three attempts and two requests: no credentials are refused, "wrong" from call 0 is refused,
// "right" from call 1 is accepted.
TEST_F(ShareEnumerationTest, PasswordCallbackSuppliesTheNextAttemptsCredentials) {
    fake_.Answer({"shares", "10.0.0.5", "FILESRV"}, 5);
    fake_.Answer({"shares", "10.0.0.5", "FILESRV", "u", "wrong"}, 5);
    fake_.Answer({"shares", "10.0.0.5", "FILESRV", "u", "right"}, 0, "Public x\n");
    PasswordAnswers answers;
    answers.store = {{u"u", u"wrong"}, {u"u", u"right"}};
    browser().SetPasswordCallback(AnswerPassword, &answers);
    Common::Error error;
    EXPECT_EQ(NamesOf(browser().CreateShareIterator(host_, error)), (Names{u"Public"}));
    EXPECT_FALSE(error.Failed());
    EXPECT_EQ(answers.calls, 2);
    EXPECT_EQ(answers.last_share, u"");
    EXPECT_EQ(fake_.Commands().size(), 3u);
}

TEST_F(ShareEnumerationTest, PasswordRequestsEndWhenNothingNewIsStored) {
    fake_.Answer({"shares", "*", "*"}, 5);
    // The three-word pattern matches attempts without credentials, this one attempts with them;
    // both are refused.
    fake_.Answer({"shares", "*", "*", "*", "*"}, 5);
    // Expected counts per case. Storing u/p twice gives 2 and 2: the bare attempt is refused, call
    // 0 stores u/p, the second attempt is refused, and call 1 stores the same again, so no third
    // attempt follows.
    struct Case {
        const char* what;
        PasswordAnswers answers;
        int calls;
        int attempts;
    } cases[] = {
        {"nothing stored", {}, 1, 1},
        {"the refused credentials again", {0, {{u"u", u"p"}, {u"u", u"p"}}, false, {}, u""}, 2, 2},
        {"the same default credentials", {0, {{u"d", u"p"}, {u"d", u"p"}}, true, {}, u""}, 2, 2},
    };
    // Taken by reference, as the callback updates the case's own answers through the pointer.
    for (Case& c : cases) {
        fake_.ClearCalls();
        ASSERT_TRUE(browser().SetDefaultCredentials({u"other", u"x"}));
        browser().SetPasswordCallback(AnswerPassword, &c.answers);
        // No credentials at the first attempt.
        LinuxEx::detail::ResetSambaBrowserForTesting();
        // The old host went with the old browser, so it is reported again; the callback has to be
        // registered again for the same reason.
        host_ = ReportHost("WG", "FILESRV", "10.0.0.5");
        browser().SetPasswordCallback(AnswerPassword, &c.answers);
        Common::Error error;
        EXPECT_EQ(browser().CreateShareIterator(host_, error), nullptr) << c.what;
        EXPECT_TRUE(test_support::ErrorIs(
            error, {kFileErrorAccessDenied, 2201, kSource, "EnumerateShares", 3251}))
            << c.what;
        EXPECT_EQ(c.answers.calls, c.calls) << c.what;
        EXPECT_EQ(fake_.Commands().size(), static_cast<size_t>(c.attempts)) << c.what;
    }
}

// An error written by the callback reaches the caller with its own code, not as access denied, and
// the callback is not asked a second time.
TEST_F(ShareEnumerationTest, PasswordCallbackErrorEndsTheListing) {
    fake_.Answer({"shares", "*", "*"}, 5);
    PasswordAnswers answers;
    answers.error = MakeFileError(kFileErrorCanceled, COMMON_ERROR_SITE("test", "Cancel", 1));
    browser().SetPasswordCallback(AnswerPassword, &answers);
    Common::Error error;
    EXPECT_EQ(browser().CreateShareIterator(host_, error), nullptr);
    EXPECT_EQ(error.GetCode(), kFileErrorCanceled);
    EXPECT_EQ(answers.calls, 1);
}

}  // namespace
