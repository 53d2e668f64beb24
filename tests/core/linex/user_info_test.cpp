/*
 * Checks user lookups first against the real user database, then through the cache. The cache
 * tests swap in a counted lookup and a clock they move by hand, so g_reads shows when the cache
 * went back to the database. The exit test needs a process of its own and compares the output of a
 * helper program.
 */
#include "core/linex/user_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "core/linex/user_info_detail.h"
#include "tests/support/process_runner.h"

namespace {

using LinuxEx::GetUserInfo;
using LinuxEx::kNoId;
using LinuxEx::LookupUser;
using LinuxEx::UserInfo;

// The tests need a host whose user database has no record for this id.
constexpr uint32_t kNobodyThere = 3999999999u;

TEST(UserInfoTest, LookupCopiesTheRecordButNotThePassword) {
    UserInfo root;
    ASSERT_TRUE(LookupUser(0, root));
    EXPECT_EQ(root.uid, 0u);
    EXPECT_EQ(root.gid, 0u);
    EXPECT_EQ(root.name, "root");
    EXPECT_EQ(root.home_dir, "/root");
    EXPECT_FALSE(root.shell.empty());
    // The database holds "x" or a hash here; it is never copied.
    EXPECT_EQ(root.password, "");
}

TEST(UserInfoTest, MissingUserGivesTheEmptyRecord) {
    UserInfo info;
    // Filled in beforehand to show that a failed lookup overwrites old contents instead of leaving
    // them.
    info.name = "stale";
    info.uid = 7;
    EXPECT_FALSE(LookupUser(kNobodyThere, info));
    EXPECT_EQ(info.uid, kNoId);
    EXPECT_EQ(info.gid, kNoId);
    EXPECT_EQ(info.name, "");
    EXPECT_EQ(info.home_dir, "");
    EXPECT_FALSE(GetUserInfo(kNobodyThere, info));
    EXPECT_EQ(info.uid, kNoId);
}

// The cache in front of a counted fake database and a clock the test moves.
std::map<uint32_t, int> g_reads;
// SetUp clears g_reads but leaves the clock alone, so time only moves forward from test to test.
time_t g_now = 1000000;

// The name carries the read number, so "read2" proves a second read. Any uid but 4242 gives the
// empty record and false.
bool CountedLookup(uint32_t uid, UserInfo& out) {
    ++g_reads[uid];
    out = UserInfo();
    if (uid == 4242) {
        out.uid = uid;
        out.gid = 100;
        out.name = "read" + std::to_string(g_reads[uid]);
    }
    return uid == 4242;
}

class UserCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_reads.clear();
        LinuxEx::detail::SetUserLookupForTest(CountedLookup);
        LinuxEx::detail::SetUserCacheClockForTest([] { return g_now; });
    }
    void TearDown() override {
        LinuxEx::detail::SetUserLookupForTest(nullptr);
        LinuxEx::detail::SetUserCacheClockForTest(nullptr);
    }
};

// A copy aged exactly 20 seconds is still served; at 21 it is read again. Passing true forces a
// read even though the copy is 0 seconds old, hence "read3".
TEST_F(UserCacheTest, CopiesLiveTwentySeconds) {
    UserInfo info;
    g_now += 1000;
    ASSERT_TRUE(GetUserInfo(4242, info, true));
    EXPECT_EQ(info.name, "read1");
    g_now += 20;
    ASSERT_TRUE(GetUserInfo(4242, info));
    EXPECT_EQ(info.name, "read1");
    EXPECT_EQ(g_reads[4242], 1);
    g_now += 1;
    ASSERT_TRUE(GetUserInfo(4242, info));
    EXPECT_EQ(info.name, "read2");
    ASSERT_TRUE(GetUserInfo(4242, info, true));
    EXPECT_EQ(info.name, "read3");
}

// The second call still fails, but the count stays at 1: the failure itself came from the cache.
TEST_F(UserCacheTest, MissingRecordIsCachedToo) {
    UserInfo info;
    g_now += 1000;
    EXPECT_FALSE(GetUserInfo(4343, info, true));
    EXPECT_FALSE(GetUserInfo(4343, info));
    EXPECT_EQ(g_reads[4343], 1);
    EXPECT_EQ(info.uid, kNoId);
}

// After the cache is destroyed at exit, a late lookup reads the database itself.
TEST(UserInfoExitTest, LookupAfterTheCacheIsGone) {
    const auto r = test_support::RunProgram(test_support::HelperPath("user_info_helper"), {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "before exit: root\nat exit: root\n");
}

}  // namespace
