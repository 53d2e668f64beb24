/*
 * Checks that the driver's kernel release is the string that uname reports, and that the version
 * code made from a release packs its three leading numbers into one byte each.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>

#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/services/kernel_info_detail.h"
#include "tests/support/driver_services_fake.h"

namespace {

TEST(KernelInfoTest, TheReleaseIsUnames) {
    test_support::FakeDriverScope driver;
    struct utsname name;
    ASSERT_EQ(uname(&name), 0);
    EXPECT_EQ(GetKernelRelease(), name.release);
}

TEST(KernelInfoTest, VersionCodesNeedThreeNumbers) {
    test_support::FakeDriverScope driver;
    struct Case {
        const char* release;
        int32_t code;
    };
    // 4.14.35 packs as 4 << 16 | 14 << 8 | 35, which is 0x040E23. Text after the third number is
    // ignored, and a release with fewer than three numbers gives 0.
    const Case cases[] = {
        {"4.15.0-20-generic", 0x040F00},
        {"4.14.35", 0x040E23},
        {"3.10.0-862.el7.x86_64", 0x030A00},
        {"2.4.18", 0x020412},
        {"6.1.0-18-amd64", 0x060100},
        {"5.4", 0},
        {"", 0},
        {"linux", 0},
    };
    for (const Case& c : cases) {
        Driver::detail::SetKernelReleaseForTesting(c.release);
        EXPECT_EQ(GetKernelRelease(), c.release);
        EXPECT_EQ(GetKernelVersionCode(), c.code) << c.release;
    }
}

}  // namespace
