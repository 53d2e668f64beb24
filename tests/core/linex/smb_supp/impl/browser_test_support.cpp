#include "tests/core/linex/smb_supp/impl/browser_test_support.h"

#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "core/linex/smb_supp/impl/smb_browser_detail.h"
#include "core/linex/smb_supp/impl/smb_supp_detail.h"

namespace smb_test {

namespace {

// The clock hook is given a plain function, which has no object to read from, so the time is kept
// in a global that every TestClock sets back to 1,000,000.
int64_t g_now = 0;
int64_t TestNow() { return g_now; }

constexpr char kInside[] = "/run/vsamba";
// The helper programs' folder, bound into the root: the tmpfs over "/tmp" would hide a build
// folder that lies below it.
constexpr char kHelpersInside[] = "/run/vsamba-helpers";

}  // namespace

TestClock::TestClock() {
    g_now = 1000000;
    LinuxEx::detail::SetClockForTesting(TestNow);
}

TestClock::~TestClock() { LinuxEx::detail::SetClockForTesting(nullptr); }

void TestClock::Advance(int64_t seconds) { g_now += seconds; }

FakeHelperTest::FakeHelperTest()
    : resolv_conf_(temp_.WriteFile("resolv.conf", "")), fake_(temp_.Join("fake")) {
    LinuxEx::detail::SetResolvConfPathForTesting(resolv_conf_.c_str());
    LinuxEx::detail::ResetSambaBrowserForTesting();
}

FakeHelperTest::~FakeHelperTest() {
    // The destructor's body runs before the members go, so the old browser is torn down while the
    // fake helper and the clock are still installed.
    LinuxEx::detail::ResetSambaBrowserForTesting();
    LinuxEx::detail::SetResolvConfPathForTesting(nullptr);
}

BrowserRootTest::BrowserRootTest() : dir_(root_.SharedFolder() + "/vsamba") {}

BrowserRootTest::~BrowserRootTest() { LinuxEx::detail::SetResolvConfPathForTesting(nullptr); }

void BrowserRootTest::SetUp() {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    fake_ = std::make_unique<FakeVsamba>(dir_, kInside, HelperInRoot("fake_vsamba_helper"));
    WriteResolvConf("");
    // Static, so that the characters behind the pointer given to the hook outlive SetUp.
    static const std::string inside_resolv_conf = std::string(kInside) + "/resolv.conf";
    LinuxEx::detail::SetResolvConfPathForTesting(inside_resolv_conf.c_str());
    root_.Bind(dir_, kInside);
    root_.Bind(VELTRAN_TEST_HELPER_DIR, kHelpersInside);
    root_.Bind(files_.WriteFile("hosts", "127.0.0.1 localhost\n"), "/etc/hosts");
    root_.Bind(files_.WriteFile("nsswitch.conf", "hosts: files\n"), "/etc/nsswitch.conf");
    root_.Tmpfs("/tmp", 01777);
}

void BrowserRootTest::WriteResolvConf(const std::string& content) const {
    std::ofstream(dir_ + "/resolv.conf", std::ios::trunc) << content;
}

void BrowserRootTest::RunInRoot(const std::function<void()>& body) {
    root_.Run([&] {
        const char name[] = "plainhost";
        // The name is set in a UTS namespace of its own, so the machine keeps its name. The length
        // is 9, without the closing zero. A failed ASSERT leaves only this lambda, before the body
        // has run.
        ASSERT_EQ(unshare(CLONE_NEWUTS), 0);
        ASSERT_EQ(sethostname(name, sizeof name - 1), 0);
        fake_->EnterRoot();
        LinuxEx::detail::ResetSambaBrowserForTesting();
        body();
        LinuxEx::detail::ResetSambaBrowserForTesting();
    });
}

SambaBrowserImpl::HostInfo* ReportHost(const std::string& workgroup, const std::string& name,
                                       const std::string& address, bool master) {
    return GetSambaBrowserImpl()->AddHostToCache(workgroup, name, std::u16string(), nullptr,
                                                 &address, master);
}

std::vector<std::string> MountPoints() {
    std::vector<std::string> points;
    std::ifstream info("/proc/self/mountinfo");
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string field;
        // The mount point is the fifth field of a mountinfo line: "36 35 98:0 / /mnt rw" leaves
        // "/mnt" in field. The count is tested before the read, so a sixth field is not taken.
        for (int i = 0; i < 5 && fields >> field; ++i) {
        }
        points.push_back(field);
    }
    return points;
}

std::string HelperInRoot(const std::string& name) {
    return std::string(kHelpersInside) + "/" + name;
}

std::vector<std::string> MountDirectories() {
    std::vector<std::string> found;
    for (const std::string& name : test_support::ListDirectory("/tmp")) {
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        if (name.rfind(".mnt_net_", 0) == 0) found.push_back("/tmp/" + name);
    }
    return found;
}

}  // namespace smb_test
