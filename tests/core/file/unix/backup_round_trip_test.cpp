// Every kind of entry, backed up by one POSIX directory and restored into another, comes back
// identical, however the source cuts its streams into pieces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/file/backup.h"
#include "tests/support/backup_streams.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::MemoryRestoreSource;
using test_support::OpenRealDir;
using test_support::RecordingBackupSink;
using test_support::TempDir;

// Milliseconds are what the times stream carries.
constexpr int64_t kModified = 1600000000123;

// Splits the milliseconds into the two fields of a timespec: 1600000000123 gives 1600000000
// seconds and 123 * 1000000 = 123000000 nanoseconds. Access and modification time get the same
// value, and a link would be stamped itself rather than its target.
void SetTimes(const std::string& path) {
    timespec times[2];
    times[0] = times[1] = {kModified / 1000, (kModified % 1000) * 1000000};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Walks the list llistxattr returns, names laid end to end with a zero byte after each, so each
// step is the length of the name plus one. A failed call returns -1, the loop does not run and the
// map stays empty. The calls starting with l read a link's own attributes.
std::map<std::string, std::string> Xattrs(const std::string& path) {
    std::map<std::string, std::string> all;
    char names[1024];
    const ssize_t size = llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
        char value[256];
        const ssize_t n = lgetxattr(path.c_str(), names + at, value, sizeof value);
        all[names + at] = std::string(value, n > 0 ? static_cast<size_t>(n) : 0);
    }
    return all;
}

// readlink adds no terminator; the zeroed buffer and the byte held back supply it. A failure gives
// an empty string.
std::string LinkTarget(const std::string& path) {
    char target[256] = {};
    return readlink(path.c_str(), target, sizeof target - 1) > 0 ? target : "";
}

// Gets the identifier from a listing, as a backup request needs it. The caller owns the result.
// When the iterator fails before the name turns up, the result is null.
std::unique_ptr<file_identifier> IdentifierOf(rio_dir& dir, const std::u16string& name) {
    std::unique_ptr<i_dir::iterator> it(dir.GetIterator());
    for (; it != nullptr && !it->error.Failed(); it->Next())
        if (name == it->GetName()) return std::unique_ptr<file_identifier>(it->GetIdentifier());
    return nullptr;
}

// Backs up each entry once and restores that one recording five times, cut differently each time,
// so a difference between the splits can only come from the cutting.
TEST(BackupRoundTrip, EveryKindOfEntryComesBackIdentical) {
    TempDir tmp;
    const std::string source = tmp.Join("source");
    const std::string target = tmp.Join("target");
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    struct Split {
        const char* what;
        size_t size;  // see CutStreams
    };
    // Neither 5 nor 4093 divides the 50004 bytes of the "file" case, so its data cannot be cut
    // into full pieces only.
    const Split splits[] = {{"one piece per stream", SIZE_MAX},
                            {"one piece per chunk", 0},
                            {"one byte per piece", 1},
                            {"five bytes per piece", 5},
                            {"4093 bytes per piece", 4093}};
    // Indexed like splits: target_dirs[i] is open on target/i. A directory for each split keeps
    // the restored entries, which share a name, apart.
    std::vector<std::unique_ptr<rio_dir>> target_dirs;
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    for (size_t i = 0; i < std::size(splits); ++i) {
        const std::string path = target + "/" + std::to_string(i);
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        target_dirs.push_back(OpenRealDir(path));
    }
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;  // false: not possible here
        bool times;                                    // carried for this kind
    };
    const Case cases[] = {
        {"file",
         [&](const std::string& path) {
             tmp.WriteFile("source/file", std::string(50000, 'd') + "tail");
             // On Linux chown clears the set-user-id bit of an executable file, so the second
             // chmod puts 04751 back. The attribute in the trusted namespace needs privilege and
             // has an empty value, which must survive as well.
             return chmod(path.c_str(), 04751) == 0 && chown(path.c_str(), 321, 654) == 0 &&
                    chmod(path.c_str(), 04751) == 0 &&
                    lsetxattr(path.c_str(), "user.kind", "file", 4, 0) == 0 &&
                    lsetxattr(path.c_str(), "trusted.second", "", 0, 0) == 0;
         },
         true},
        {"empty",
         [&](const std::string& path) {
             tmp.WriteFile("source/empty", "");
             return chmod(path.c_str(), 0600) == 0;
         },
         true},
        {"dir",
         [](const std::string& path) {
             return mkdir(path.c_str(), 0710) == 0 && chown(path.c_str(), 7, 8) == 0 &&
                    lsetxattr(path.c_str(), "user.kind", "dir", 3, 0) == 0;
         },
         false},
        {"link",
         [](const std::string& path) {
             // The target does not exist, so any step that followed the link would fail; lchown
             // changes the owner of the link itself.
             return symlink("../somewhere/else", path.c_str()) == 0 &&
                    lchown(path.c_str(), 11, 12) == 0;
         },
         false},
        {"fifo",
         [](const std::string& path) {
             return mkfifo(path.c_str(), 0640) == 0 && chown(path.c_str(), 5, 6) == 0;
         },
         true},
        {"device",
         [](const std::string& path) {
             return mknod(path.c_str(), S_IFBLK | 0660, makedev(7, 200)) == 0;
         },
         true},
    };
    // Opened before the entries exist. IdentifierOf takes a new iterator for each case and so
    // finds the entry just made.
    auto source_dir = OpenRealDir(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = source + "/" + c.name;
        // Only the device may be impossible to make; for another kind the assertion ends the test.
        if (!c.make(from)) {
            ASSERT_STREQ(c.name, "device") << "could not make the entry";
            std::cout << "[  SKIPPED ] device entry: mknod is refused here\n";
            continue;
        }
        // Comes after make, because writing the data moves the modification time.
        if (c.times) SetTimes(from);
        const std::u16string name = test_support::WidenPath(c.name);

        RecordingBackupSink sink;
        std::unique_ptr<file_identifier> id = IdentifierOf(*source_dir, name);
        ASSERT_NE(id, nullptr);
        // The braces leave callback null and flags 0. The request holds plain pointers, so sink
        // and id must live until IOCTL returns; the outcome is then taken from the directory.
        BackupRequest backup{};
        backup.code = kIoctlBackup;
        backup.sink = &sink;
        backup.entry = id.get();
        source_dir->IOCTL(&backup);
        ASSERT_FALSE(source_dir->TakeError().Failed());

        for (size_t i = 0; i < std::size(splits); ++i) {
            SCOPED_TRACE(splits[i].what);
            const std::string to = target + "/" + std::to_string(i) + "/" + c.name;
            MemoryRestoreSource pieces(test_support::CutStreams(sink.streams, splits[i].size));
            BackupRequest restore{};
            restore.code = kIoctlRestore;
            restore.source = &pieces;
            restore.name = name.c_str();
            target_dirs[i]->IOCTL(&restore);
            ASSERT_FALSE(target_dirs[i]->TakeError().Failed());

            struct stat was;
            struct stat now;
            // The source is read again instead of using the modes passed to make, because the
            // umask may have narrowed those. lstat compares a link itself.
            ASSERT_EQ(lstat(from.c_str(), &was), 0);
            ASSERT_EQ(lstat(to.c_str(), &now), 0);
            EXPECT_EQ(now.st_mode, was.st_mode);
            EXPECT_EQ(now.st_uid, was.st_uid);
            EXPECT_EQ(now.st_gid, was.st_gid);
            EXPECT_EQ(now.st_rdev, was.st_rdev);
            EXPECT_EQ(Xattrs(to), Xattrs(from));
            // Contents are read for regular files only: opening a FIFO to read would wait for a
            // writer.
            if (S_ISREG(was.st_mode)) {
                EXPECT_EQ(test_support::ReadFileOrDie(to), test_support::ReadFileOrDie(from));
            }
            if (S_ISLNK(was.st_mode)) {
                EXPECT_EQ(LinkTarget(to), LinkTarget(from));
            }
            if (c.times) {
                EXPECT_EQ(test_support::FileTimes(to).first, kModified);
            }
        }
    }
}

}  // namespace
