// What the browser's tests share: the fake helper in a folder of the test's own, or in a
// throw-away root whose names come from its own hosts file alone (so that no lookup leaves the
// machine), whose machine name has no domain, and which has a tmpfs of its own over "/tmp";
// the clock of the browser's caches; the browser made afresh.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/linex/smb_supp/impl/smb_browser_impl.h"
#include "tests/core/linex/smb_supp/impl/fake_vsamba.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throwaway_root.h"

namespace smb_test {

// The browser's clock while a TestClock lives: starts at 1,000,000 seconds.
class TestClock {
public:
    TestClock();
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    void Advance(int64_t seconds);
};

// A fresh browser and a fake helper in a temporary folder; resolv.conf names no server.
class FakeHelperTest : public ::testing::Test {
protected:
    FakeHelperTest();
    ~FakeHelperTest() override;

    SambaBrowserImpl& browser() { return *GetSambaBrowserImpl(); }

    test_support::TempDir temp_;
    std::string resolv_conf_;
    FakeVsamba fake_;
    TestClock clock_;
};

// A fresh browser in a throw-away root; the fake helper and the resolv.conf file live in a
// folder of the host that the root shows at "/run/vsamba".
class BrowserRootTest : public ::testing::Test {
protected:
    BrowserRootTest();
    ~BrowserRootTest() override;
    void SetUp() override;

    // Writes the file that the browser reads as "/etc/resolv.conf".
    void WriteResolvConf(const std::string& content) const;
    // Runs `body` in the root with a fresh browser, which is destroyed (unmounting its shares)
    // before the body's run ends.
    void RunInRoot(const std::function<void()>& body);

    SambaBrowserImpl& browser() { return *GetSambaBrowserImpl(); }

    test_support::ThrowawayRoot root_;
    test_support::TempDir files_;
    std::string dir_;
    std::unique_ptr<FakeVsamba> fake_;
    TestClock clock_;
};

// The host of `name` in workgroup `workgroup` with `address`, as a helper reports it.
SambaBrowserImpl::HostInfo* ReportHost(const std::string& workgroup, const std::string& name,
                                       const std::string& address, bool master = false);

// The mount points of this process's namespace.
std::vector<std::string> MountPoints();
// Where a body in the browser's root finds the helper program `name`.
std::string HelperInRoot(const std::string& name);

// The entries of "/tmp" whose names begin with ".mnt_net_".
std::vector<std::string> MountDirectories();

}  // namespace smb_test
