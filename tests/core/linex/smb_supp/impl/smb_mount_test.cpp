/*
 * Tests mounting and unmounting of shares by looking at the mount table and the mount directories
 * as well as at the browser's answers. MountShare makes a directory and runs the fake helper,
 * UmountShare counts down and unmounts on the last call, and changed credentials or the end of the
 * browser clear up everything at once. The globals g_stale and g_refuse_unmount steer the stat and
 * unmount functions that Host installs, so a test that sets one has to set it back. Bodies run
 * inside RunInRoot, and Host has to be called there before the first mount.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "core/common/error_text.h"
#include "core/include/file/file.h"
#include "core/linex/mount_dir.h"
#include "core/linex/smb_supp/impl/smb_browser_detail.h"
#include "tests/core/linex/smb_supp/impl/browser_test_support.h"
#include "tests/support/error_expect.h"
#include "tests/support/process_runner.h"

namespace {

using HostInfo = SambaBrowserImpl::HostInfo;
using Commands = std::vector<std::vector<std::string>>;
using smb_test::MountDirectories;
using smb_test::ReportHost;

constexpr char kSource[] = "core/linex/smb_supp/impl/smb_browser";

// Cuts each UTF-16 unit down to one char, which is right only for ASCII text such as the paths and
// share names used here.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Requires exactly one entry. A second mount stacked on the same path would make this false, so it
// also catches a remount that left the old one underneath.
bool Mounted(const std::string& path) {
    const std::vector<std::string> points = smb_test::MountPoints();
    return std::count(points.begin(), points.end(), path) == 1;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The mount operations of a test: stat reports the host gone for `stale`; unmounting fails
// while `refuse_unmount` is set.
std::string g_stale;
bool g_refuse_unmount = false;
// Follows the calling convention of stat: -1 with errno set. Other paths get the real result.
int TestStat(const char* path, struct stat* st) {
    if (g_stale == path) {
        errno = EHOSTDOWN;
        return -1;
    }
    return stat(path, st);
}
bool TestUnmount(const std::string& path, unsigned flags) {
    // While refusal is on, UnmountDir is not called at all, so the mount really stays in place.
    return !g_refuse_unmount && LinuxEx::UnmountDir(path, flags);
}
// Handed to the browser by address, so it has to outlive the tests; the order of the initializers
// is that of the struct's members.
const LinuxEx::SmbMountOperations kTestOperations = {TestStat, TestUnmount};

class MountTest : public smb_test::BrowserRootTest {
protected:
    void SetUp() override {
        BrowserRootTest::SetUp();
        // A skip in the base class ends only the base's own function. Without this check the lines
        // below would run on a fixture that was not set up.
        if (IsSkipped()) return;
        // Five words match a mount without credentials. A test that uses credentials has to script
        // its own answer with seven.
        fake_->Answer({"mount", "10.0.0.5", "FILESRV", "*", "*"}, 0, "", true);
        // Needed when a stale mount makes the browser look the host up again.
        fake_->Answer({"resolve", "FILESRV"}, 0, "10.0.0.5 FILESRV WG -\n");
    }

    // In the root: the host, known with its address, and the test's mount operations.
    HostInfo* Host() {
        LinuxEx::detail::SetMountOperationsForTesting(&kTestOperations);
        return ReportHost("WG", "FILESRV", "10.0.0.5");
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a
    // failure the test goes on with whatever path was left.
    std::string Mount(HostInfo* host, const std::u16string& share) {
        std::u16string path;
        const Common::Error error = browser().MountShare(host, share, path);
        EXPECT_FALSE(error.Failed()) << Narrow(share);
        return Narrow(path);
    }
};

// The count goes 1, 2, 1, 0 and the mount disappears only at 0. Share names match regardless of
// case, so SHARE and share refer to the same mount.
TEST_F(MountTest, SecondMountCountsAndOnlyTheLastUnmountUnmounts) {
    RunInRoot([&] {
        HostInfo* host = Host();
        const std::string path = Mount(host, u"Share");
        // rfind with position 0 looks only at the start, so this tests for the prefix.
        EXPECT_EQ(path.rfind("/tmp/.mnt_net_", 0), 0u) << path;
        EXPECT_TRUE(Mounted(path));
        EXPECT_EQ(Mount(host, u"SHARE"), path);
        LinuxEx::BaseHolder* share = browser().FindCachedShare(host, u"share");
        ASSERT_NE(share, nullptr);
        EXPECT_EQ(browser().GetShareMountPath(share), path);
        EXPECT_EQ(static_cast<SambaBrowserImpl::ShareInfo*>(share)->mount_count, 2u);

        EXPECT_FALSE(browser().UmountShare(host, u"share").Failed());
        EXPECT_TRUE(Mounted(path));
        EXPECT_FALSE(browser().UmountShare(host, u"Share").Failed());
        EXPECT_FALSE(Mounted(path));
        EXPECT_TRUE(IsDirectory(path));  // kept for the next mount
        EXPECT_EQ(Mount(host, u"Share"), path);
        // Two commands for three mounts: the second mount only raised the count, while the third
        // had to mount again, in the same directory.
        EXPECT_EQ(fake_->Commands(), (Commands{{"mount", "10.0.0.5", "FILESRV", "Share", path},
                                               {"mount", "10.0.0.5", "FILESRV", "Share", path}}));
        // A mounted share is a listed one.
        Common::Error error;
        auto by_holder = browser().CreateIteratorByHolder(share, error);
        ASSERT_NE(by_holder, nullptr);
        EXPECT_EQ(by_holder->Get(), share);
    });
}

TEST_F(MountTest, FailedMountOfAnUncachedShareLeavesNoDirectory) {
    // SetUp scripted a successful mount for the same words, which would compete with the failure
    // wanted here.
    fake_->ClearAnswers();
    fake_->Answer({"mount", "*", "*", "*", "*"}, 32);
    RunInRoot([&] {
        HostInfo* host = Host();
        std::u16string path;
        const Common::Error error = browser().MountShare(host, u"Share", path);
        EXPECT_EQ(error.GetCode(), 0x590050u);
        ASSERT_NE(error.GetHead()->next, nullptr);
        EXPECT_EQ(error.GetHead()->next->code, kFileErrorNotReady);
        EXPECT_EQ(path, u"");
        EXPECT_TRUE(MountDirectories().empty());
        EXPECT_EQ(browser().FindCachedShare(host, u"Share"), nullptr);
        // A cached share keeps its directory.
        Common::Error found;
        // FindShare puts the share into the cache, and that decides what a failed mount leaves
        // behind: nothing for an unknown share, the directory for a cached one.
        LinuxEx::BaseHolder* share = browser().FindShare(host, u"Share", found);
        EXPECT_TRUE(browser().MountShare(host, u"Share", path).Failed());
        EXPECT_EQ(MountDirectories(), std::vector<std::string>{browser().GetShareMountPath(share)});
    });
}

// The second mount finds the first one's host down through TestStat, so it removes the old mount,
// resolves the host and mounts again at the same path instead of raising the count.
TEST_F(MountTest, StaleMountIsReplacedAfterTheHostIsResolvedAgain) {
    RunInRoot([&] {
        HostInfo* host = Host();
        const std::string path = Mount(host, u"Share");
        g_stale = path;
        fake_->ClearCalls();
        EXPECT_EQ(Mount(host, u"Share"), path);
        g_stale.clear();
        EXPECT_TRUE(Mounted(path));  // the stale mount went, the new one is the only one
        EXPECT_EQ(host->address, "10.0.0.5");
        EXPECT_EQ(fake_->Commands(), (Commands{{"resolve", "FILESRV"},
                                               {"mount", "10.0.0.5", "FILESRV", "Share", path}}));
    });
}

TEST_F(MountTest, FailedUnmountKeepsTheShareMounted) {
    RunInRoot([&] {
        HostInfo* host = Host();
        const std::string path = Mount(host, u"Share");
        g_refuse_unmount = true;
        // A failed unmount gives the same error as an unknown share, so the code alone does not
        // tell a caller whether the mount is still there.
        EXPECT_TRUE(
            test_support::ErrorIs(browser().UmountShare(host, u"Share"),
                                  {kFileErrorNotFound, 2247, kSource, "UmountShare", 2032}));
        EXPECT_TRUE(Mounted(path));
        g_refuse_unmount = false;
        // Still known as mounted: the next mount reuses it instead of mounting over it.
        fake_->ClearCalls();
        EXPECT_EQ(Mount(host, u"Share"), path);
        EXPECT_TRUE(fake_->Calls().empty());
        // One call is enough to unmount, so the refused attempt did lower the count although the
        // mount remained, and the mount after it raised the count to 1 again.
        EXPECT_FALSE(browser().UmountShare(host, u"Share").Failed());
        EXPECT_FALSE(Mounted(path));
    });
}

// Asking for the mount point creates the directory without mounting, and asking again gives the
// same path. The helper is not run anywhere in this test.
TEST_F(MountTest, UnmountingWhatIsNotMounted) {
    RunInRoot([&] {
        HostInfo* host = Host();
        Common::Error error;
        LinuxEx::BaseHolder* share = browser().FindShare(host, u"Share", error);
        std::u16string path;
        EXPECT_FALSE(browser().QueryShareMountPoint(share, path).Failed());
        const std::string dir = Narrow(path);
        EXPECT_EQ(dir.rfind("/tmp/.mnt_net_", 0), 0u);
        EXPECT_TRUE(IsDirectory(dir));
        EXPECT_FALSE(Mounted(dir));
        struct stat st;
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        // The mask drops the file type bits; what remains must give access to the owner only.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::u16string again;
        EXPECT_FALSE(browser().QueryShareMountPoint(share, again).Failed());
        EXPECT_EQ(again, path);

        // Unmounting a known share that is not mounted succeeds and keeps its directory. An
        // unknown name, an empty name and a null host below are errors.
        EXPECT_FALSE(browser().UmountShare(host, u"Share").Failed());
        EXPECT_TRUE(IsDirectory(dir));
        const test_support::ExpectedError not_found = {kFileErrorNotFound, 2247, kSource,
                                                       "UmountShare", 2032};
        EXPECT_TRUE(test_support::ErrorIs(browser().UmountShare(host, u"Unknown"), not_found));
        EXPECT_TRUE(test_support::ErrorIs(browser().UmountShare(host, u""), not_found));
        EXPECT_TRUE(test_support::ErrorIs(browser().UmountShare(nullptr, u"Share"), not_found));
        // A host is passed where a share is expected; the kind of holder is checked and the call
        // is refused.
        EXPECT_TRUE(
            test_support::ErrorIs(browser().QueryShareMountPoint(host, path),
                                  {kFileErrorOpen, 2251, kSource, "QueryShareMountPoint", 1712}));
        EXPECT_EQ(browser().MountShare(host, u"", path).GetCode(), 0x590050u);
        EXPECT_TRUE(fake_->Calls().empty());
    });
}

struct PasswordAnswers {
    int calls = 0;
    SmbCredentials store;  // stored for the host when set
};

// Leaves the error untouched, so whether the mount is tried again depends only on whether
// credentials were stored. Mounting passes the share's name on to the callback.
void AnswerPassword(Common::Error&, LinuxEx::BaseHolder* host, const std::u16string& share,
                    void* context) {
    auto* answers = static_cast<PasswordAnswers*>(context);
    ++answers->calls;
    EXPECT_EQ(share, u"Share");
    if (answers->store.IsSet()) GetSambaBrowser()->SetHostCredentials(host, answers->store);
}

// First the callback stores nothing: one request, access denied, and no directory left. Then it
// stores u/right, and the retry matches the seven-word answer. The total of 2 calls covers both
// mounts.
TEST_F(MountTest, PasswordRequestsEnd) {
    fake_->ClearAnswers();
    fake_->Answer({"mount", "10.0.0.5", "FILESRV", "Share", "*", "u", "right"}, 0, "", true);
    fake_->Answer({"mount", "*", "*", "*", "*"}, 5);
    RunInRoot([&] {
        HostInfo* host = Host();
        PasswordAnswers answers;
        browser().SetPasswordCallback(AnswerPassword, &answers);
        std::u16string path;
        const Common::Error error = browser().MountShare(host, u"Share", path);
        EXPECT_EQ(error.GetCode(), 0x590050u);
        ASSERT_NE(error.GetHead()->next, nullptr);
        EXPECT_EQ(error.GetHead()->next->code, kFileErrorAccessDenied);
        EXPECT_EQ(answers.calls, 1);
        EXPECT_TRUE(MountDirectories().empty());
        EXPECT_EQ(Common::GetErrorText(error).find(u"right"), std::u16string::npos);

        answers.store = {u"u", u"right"};
        EXPECT_FALSE(browser().MountShare(host, u"Share", path).Failed());
        EXPECT_EQ(answers.calls, 2);
        EXPECT_TRUE(Mounted(Narrow(path)));
    });
}

// DOM and dom count as the same domain, so the first change keeps both mounts. A new password, and
// later the account U in place of u, each unmount what is mounted.
TEST_F(MountTest, NewCredentialsUnmountUnlessOnlyTheDomainsCaseDiffers) {
    fake_->ClearAnswers();
    fake_->Answer({"mount", "10.0.0.5", "FILESRV", "*", "*", "*", "*"}, 0, "", true);
    RunInRoot([&] {
        HostInfo* host = Host();
        ASSERT_TRUE(browser().SetHostCredentials(host, {u"DOM\\u", u"p"}));
        const std::string first = Mount(host, u"One");
        const std::string second = Mount(host, u"Two");
        EXPECT_TRUE(browser().SetHostCredentials(host, {u"dom\\u", u"p"}));
        EXPECT_TRUE(Mounted(first) && Mounted(second));
        EXPECT_TRUE(browser().SetHostCredentials(host, {u"dom\\u", u"q"}));
        EXPECT_FALSE(Mounted(first) || Mounted(second));
        // Unlike a plain unmount, which keeps the directory for next time, a change of credentials
        // removes the directories too.
        EXPECT_TRUE(MountDirectories().empty());
        // Another account of the same domain.
        const std::string third = Mount(host, u"One");
        EXPECT_TRUE(browser().SetHostCredentials(host, {u"dom\\U", u"q"}));
        EXPECT_FALSE(Mounted(third));
        const Commands commands = fake_->Commands();
        ASSERT_EQ(commands.size(), 3u);
        EXPECT_EQ(commands[0], (std::vector<std::string>{"mount", "10.0.0.5", "FILESRV", "One",
                                                         first, "DOM\\u", "p"}));
        // Word 6 is the password, after the command, address, host, share, directory and user. The
        // third mount has to use the new one.
        EXPECT_EQ(commands[2][6], "q");
    });
}

// The host starts as a placeholder outside any workgroup, so cleaning up by walking the workgroups
// alone would miss its mount. The credentialed lookup gives it the address that the mount needs.
TEST_F(MountTest, DestroyedBrowserUnmountsTheSharesOfAHostKnownOnlyByName) {
    fake_->ClearAnswers();
    fake_->Answer({"status", "LOCKED"}, 5);
    fake_->Answer({"status", "LOCKED", "u", "p"}, 0, "10.0.0.9 LOCKED Office -\n");
    fake_->Answer({"mount", "10.0.0.9", "LOCKED", "Share", "*", "u", "p"}, 0, "", true);
    RunInRoot([&] {
        Common::Error error;
        LinuxEx::BaseHolder* placeholder =
            browser().ResolveHost(u"locked", error, nullptr, nullptr);
        ASSERT_NE(placeholder, nullptr);
        const SmbCredentials credentials = {u"u", u"p"};
        EXPECT_EQ(browser().ResolveHost(u"locked", error, nullptr, &credentials), placeholder);
        const std::string path = Mount(static_cast<HostInfo*>(placeholder), u"Share");
        EXPECT_TRUE(Mounted(path));
        // Destroys the browser along with its hosts, so placeholder must not be used after this;
        // path is a separate copy.
        LinuxEx::detail::ResetSambaBrowserForTesting();
        EXPECT_FALSE(Mounted(path));
        EXPECT_FALSE(IsDirectory(path));
    });
}

// Cleanup at exit can be seen only from outside, so a separate program does the mounting and ends.
// Its third path was only queried, which shows that directories without a mount are removed as
// well.
TEST_F(MountTest, AtExitTheBrowserUnmountsAndRemovesItsDirectories) {
    RunInRoot([&] {
        const test_support::RunResult r =
            test_support::RunProgram(smb_test::HelperInRoot("smb_exit_helper"), {fake_->path()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // "<mounted path> <mounted path> <queried path>"
        std::istringstream paths(r.out);
        std::vector<std::string> seen;
        // Splits at white space, so it relies on the mount paths containing none.
        for (std::string path; paths >> path;) seen.push_back(path);
        ASSERT_EQ(seen.size(), 3u) << r.out;
        for (const std::string& path : seen) {
            EXPECT_FALSE(Mounted(path)) << path;
            EXPECT_FALSE(IsDirectory(path)) << path;
        }
        EXPECT_TRUE(MountDirectories().empty());
    });
}

}  // namespace
