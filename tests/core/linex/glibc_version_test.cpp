/*
 * Compares IsGlibcOlderThan with the version the C library reports at run time, so the table fits
 * whichever glibc is loaded.
 */
#include "core/linex/glibc_version.h"

#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using LinuxEx::IsGlibcOlderThan;

TEST(GlibcVersionTest, ComparesWithTheRunningLibrary) {
    int major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(gnu_get_libc_version(), "%d.%d", &major, &minor), 2);
    // The running library counts as patch 0: glibc 2.31 is older than 2.31.1, but not older than
    // 2.31.0 or 2.30.99.
    const struct {
        LinuxEx::LibraryVersion version;
        bool older;
    } kCases[] = {
        {{major, minor, 0}, false}, {{major, minor, 1}, true},       {{major, minor + 1, 0}, true},
        {{major + 1, 0, 0}, true},  {{major, minor - 1, 99}, false}, {{2, 11, 0}, false},
        {{0, 0, 0}, false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(IsGlibcOlderThan(c.version), c.older)
            << c.version.major << "." << c.version.minor << "." << c.version.patch;
}

}  // namespace
