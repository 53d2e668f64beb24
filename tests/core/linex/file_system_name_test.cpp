/*
 * Checks the mapping from the type number statfs reports to a file system name, both with listed
 * numbers and with the one the running system gives for /proc.
 */
#include "core/linex/file_system_name.h"

#include <gtest/gtest.h>
#include <sys/vfs.h>

#include <string>

namespace {

using LinuxEx::FileSystemTypeName;

TEST(FileSystemNameTest, KnownAndUnknownTypes) {
    // An unknown number gives an empty string, not null; three numbers share the name ext2.
    const struct {
        long type;
        const char* name;
    } kCases[] = {
        {0x9123683E, "btrfs"}, {0xEF53, "ext2"},
        {0xEF51, "ext2"},      {0x137D, "ext2"},
        {0x58465342, "xfs"},   {0x1021994, "tmpfs"},
        {0x2F, "qnx4fs"},      {0xFF534D42, "cifs"},
        {0xF995E849, "hpfs"},  {0x6969, "nfs"},
        {0x12FF7B6, "sysvfs"}, {0, ""},
        {0x794C7630, ""},      {-1, ""},
    };
    for (const auto& c : kCases) EXPECT_STREQ(FileSystemTypeName(c.type), c.name) << c.type;
    // A known type asked before leaves nothing behind for the next one.
    EXPECT_STREQ(FileSystemTypeName(0x9123683E), "btrfs");
    EXPECT_STREQ(FileSystemTypeName(0x12345), "");
}

TEST(FileSystemNameTest, NamesTheFileSystemOfProc) {
    struct statfs info;
    ASSERT_EQ(statfs("/proc", &info), 0);
    // The cast is there because the type of f_type differs between platforms.
    EXPECT_STREQ(FileSystemTypeName(static_cast<long>(info.f_type)), "procfs");
}

}  // namespace
