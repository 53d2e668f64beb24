/*
 * Tests listing and examining entries through i_dir::iterator on real files. GetIterator() already
 * stands on the first entry, and loops run until the error is set, because the end of a listing is
 * itself an error, 0x40002. An iterator for a named entry is examined when it is made, so a
 * missing entry gives null and an error in the directory. Later tests open entries again through
 * their names, iterators and identifiers, including names whose bytes are not valid UTF-8.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "core/file/unix/posix_identifier.h"
#include "tests/support/error_expect.h"
#include "tests/support/posix_cause.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::ErrorIs;
using test_support::OpenRealDir;
using test_support::PosixCause;
using test_support::TempDir;
using test_support::WidenPath;

constexpr char kSource[] = "core/file/unix/posixsp";

// Cuts the fraction off instead of rounding: 5 seconds and 1999999 nanoseconds give 5001.
int64_t Milliseconds(const timespec& t) { return t.tv_sec * 1000 + t.tv_nsec / 1000000; }

// Binding creates the socket's entry at the path, and the entry stays after the descriptor is
// closed. A failed ASSERT leaves just this helper, and the calling test goes on.
void MakeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Strictly less, to leave room for the closing zero that strcpy writes.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

class PosixIteratorTest : public ::testing::Test {
protected:
    void SetUp() override { dir = OpenRealDir(tmp.path()); }

    // Reaching the end at once is an error of the iterator and not of the directory, so these
    // checks also pass for an empty directory.
    std::unique_ptr<i_dir::iterator> List() {
        std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
        EXPECT_NE(it, nullptr);
        EXPECT_FALSE(dir->error.Failed());
        return it;
    }

    TempDir tmp;
    std::unique_ptr<rio_dir> dir;
};

TEST_F(PosixIteratorTest, AnEmptyDirectoryIsAtItsEndAtOnce) {
    auto it = List();
    EXPECT_TRUE(ErrorIs(it->error, {0x40002, 2226, kSource, "Next", 1915}));
    const Common::ErrorInfo* head = it->error.GetHead();
    EXPECT_EQ(std::string(head->ops->GetNarrowParameter(head, "path")), tmp.path() + "/");
    // An errno of 0 is attached here, which marks a true end. A failed read of the directory
    // carries a nonzero errno under a different code, as AReadErrorEndsTheListingWithAnError
    // shows.
    EXPECT_EQ(PosixCause(it->error), 0);
    // These queries have fixed answers at the end and leave the end error in place, which still
    // stands after the Next below.
    EXPECT_TRUE(it->IsHidden());
    EXPECT_EQ(std::u16string(it->GetName()), u"");
    EXPECT_EQ(it->GetIdentifier(), nullptr);
    EXPECT_EQ(it->GetSize(), 0u);
    it->Next();  // stays at the end
    EXPECT_EQ(it->error.GetCode(), 0x40002u);
}

TEST_F(PosixIteratorTest, ListsEveryEntryOnceThenEnds) {
    tmp.WriteFile("a", "1");
    tmp.WriteFile("b", "22");
    auto it = List();
    // The system lists entries in no fixed order, hence the set. The separate count catches a
    // repeated entry that the set would hide.
    std::set<std::u16string> names;
    int count = 0;
    for (; !it->error.Failed(); it->Next(), ++count) names.insert(it->GetName());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(names, (std::set<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(it->error.GetCode(), 0x40002u);
    EXPECT_TRUE(it->IsHidden());
    // Without an entry the stat queries report their own error.
    (void)it->TakeError();
    EXPECT_EQ(it->GetSize(), 0u);
    EXPECT_TRUE(ErrorIs(it->error, {0x40001, 2257, kSource, "StatFile", 1853}));
    (void)it->TakeError();
    // The allocated size has its own check for a missing entry, apart from the StatFile used by
    // GetSize, and so its own place in the record.
    EXPECT_EQ(it->GetAllocatedSize(), 0u);
    EXPECT_TRUE(ErrorIs(it->error, {0x40001, 2257, kSource, "AcquireAllocatedSize", 1865}));
}

TEST_F(PosixIteratorTest, KindsOfEveryEntry) {
    tmp.WriteFile("file", "x");
    ASSERT_EQ(mkdir(tmp.Join("dir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(tmp.Join("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("file", tmp.Join("link").c_str()), 0);
    MakeSocket(tmp.Join("sock"));
    // Links are not followed: link points to a regular file, which would be kind 0, but is listed
    // as 5. Character and block devices, kinds 1 and 2, join below when the test runs as root,
    // since creating them needs that right.
    std::map<std::u16string, uint32_t> expected = {
        {u"file", 0}, {u"dir", 128}, {u"fifo", 3}, {u"link", 5}, {u"sock", 4}};
    if (geteuid() == 0) {
        ASSERT_EQ(mknod(tmp.Join("chr").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
        ASSERT_EQ(mknod(tmp.Join("blk").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
        expected[u"chr"] = 1;
        expected[u"blk"] = 2;
    }
    std::map<std::u16string, uint32_t> listed;
    for (auto it = List(); !it->error.Failed(); it->Next()) {
        listed[it->GetName()] = it->GetKind();
        // The entry's own examination agrees with its type byte.
        std::unique_ptr<i_dir::iterator> self(dir->GetIterator(it->GetName()));
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(self->GetKind(), listed[it->GetName()]);
    }
    EXPECT_EQ(listed, expected);
}

TEST_F(PosixIteratorTest, AttributesComeFromLstat) {
    const std::string path = tmp.WriteFile("f", "hello");
    ASSERT_EQ(link(path.c_str(), tmp.Join("g").c_str()), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    struct stat data;
    // Taken after link and chmod, since both update the change time of the file.
    ASSERT_EQ(lstat(path.c_str(), &data), 0);
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator(u"f"));
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->GetSize(), 5u);
    EXPECT_EQ(it->GetUnixMode(), data.st_mode);
    EXPECT_EQ(it->GetUid(), data.st_uid);
    EXPECT_EQ(it->GetGid(), data.st_gid);
    EXPECT_EQ(it->GetLinkCount(), 2u);
    EXPECT_EQ(it->GetInode(), data.st_ino);
    EXPECT_EQ(it->GetModificationTime(), Milliseconds(data.st_mtim));
    EXPECT_EQ(it->GetChangeTime(), Milliseconds(data.st_ctim));
    EXPECT_EQ(it->GetAccessTime(), Milliseconds(data.st_atim));
    // The stat structure holds no creation time, and the query gives 0 without an error.
    EXPECT_EQ(it->GetCreationTime(), 0);
    // st_blocks counts units of 512 bytes, whatever the file system's block size is.
    EXPECT_EQ(it->GetAllocatedSize(), 512u * data.st_blocks);
    // For an entry that is no link the null target is a normal answer; the next line checks that
    // it sets no error.
    EXPECT_EQ(it->GetSymLinkTarget(), nullptr);
    EXPECT_FALSE(it->error.Failed());
    EXPECT_EQ(it->GetDOSAttributes(), 0xFFFFFFFFu);

    // A device's numbers, read without changing it.
    auto dev = OpenRealDir("/dev");
    std::unique_ptr<i_dir::iterator> null(dev->GetIterator(u"null"));
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->GetKind(), 1u);
    // Linux gives /dev/null the device numbers 1 and 3.
    EXPECT_EQ(null->GetDeviceMajor(), 1u);
    EXPECT_EQ(null->GetDeviceMinor(), 3u);
}

// Numbers above 255 use the high bits of both halves of the device number.
TEST_F(PosixIteratorTest, LargeDeviceNumbersAreSplitAsTheCLibraryDoes) {
    if (geteuid() != 0) GTEST_SKIP() << "device nodes need root";
    // The minor number's low eight bits lie below the major number and the rest above it. Taking
    // just the lowest byte would turn 0xABCDE into 0xDE.
    ASSERT_EQ(mknod(tmp.Join("chr").c_str(), S_IFCHR | 0600, makedev(0xABC, 0xABCDE)), 0);
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator(u"chr"));
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->GetDeviceMajor(), 0xABCu);
    EXPECT_EQ(it->GetDeviceMinor(), 0xABCDEu);
}

TEST_F(PosixIteratorTest, SymbolicLinks) {
    // The target does not exist, so any query that followed the link would fail.
    ASSERT_EQ(symlink("no/such/target", tmp.Join("dangling").c_str()), 0);
    auto it = List();
    ASSERT_FALSE(it->error.Failed());
    EXPECT_EQ(it->GetKind(), 5u);
    // The size of a link is the length of its target, 14 here.
    EXPECT_EQ(it->GetSize(), std::strlen("no/such/target"));
    const char16_t* target = it->GetSymLinkTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(std::u16string(target), u"no/such/target");
    EXPECT_EQ(it->GetSymLinkTarget(), target);  // kept for this entry
    EXPECT_FALSE(it->error.Failed());

    std::unique_ptr<i_dir::iterator> self(dir->GetIterator(u"dangling"));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->GetKind(), 5u);
    EXPECT_EQ(std::u16string(self->GetSymLinkTarget()), u"no/such/target");
}

TEST_F(PosixIteratorTest, AnEntryRemovedBeforeItIsExamined) {
    tmp.WriteFile("gone", "x");
    tmp.WriteFile("kept", "y");
    auto it = List();
    const std::u16string first = it->GetName();
    // The listing order is not fixed, so the test removes whichever entry came first.
    ASSERT_EQ(unlink(tmp.Join(first == u"gone" ? "gone" : "kept").c_str()), 0);
    // Listing gave the name without examining the entry. The first query does that, so the removal
    // shows up here and not in List().
    EXPECT_EQ(it->GetSize(), 0u);
    EXPECT_TRUE(ErrorIs(it->error, {0x40011, 2247, kSource, "DoStat", 1611}));
    EXPECT_EQ(PosixCause(it->error), ENOENT);
    it->Next();  // does nothing while the error is set
    EXPECT_EQ(std::u16string(it->GetName()), first);
    (void)it->TakeError();
    it->Next();
    // With the error taken, Next moves on, and the new entry is examined afresh with nothing left
    // over from the failed one.
    EXPECT_FALSE(it->error.Failed());
    EXPECT_NE(std::u16string(it->GetName()), first);
    EXPECT_EQ(it->GetSize(), 1u);
}

TEST_F(PosixIteratorTest, HiddenEntries) {
    tmp.WriteFile(".profile", "");
    tmp.WriteFile("profile", "");
    std::map<std::u16string, bool> hidden;
    auto it = List();
    for (; !it->error.Failed(); it->Next()) hidden[it->GetName()] = it->IsHidden();
    EXPECT_EQ(hidden, (std::map<std::u16string, bool>{{u".profile", true}, {u"profile", false}}));
    // The end counts as hidden, whatever the last entry was.
    EXPECT_TRUE(it->IsHidden());
}

TEST_F(PosixIteratorTest, SelfIterators) {
    auto root = OpenRealDir("/");
    std::unique_ptr<i_dir::iterator> self(root->GetSelfIterator());
    ASSERT_NE(self, nullptr);
    // The root has no last path component to use as a name, so it is called by its whole path. The
    // directory sub below gets its last component.
    EXPECT_EQ(std::u16string(self->GetName()), u"/");
    EXPECT_EQ(self->GetKind(), 128u);
    // A self iterator stands for one entry and has no listing to advance, so Next reports an
    // unsupported operation and not the end.
    self->Next();
    EXPECT_TRUE(ErrorIs(self->error, {0x4000E, 2275, kSource, "Next", 1936}));
    // Its one examination stays: after the error is taken, queries do not look again.
    (void)self->TakeError();
    EXPECT_EQ(self->GetKind(), 128u);
    EXPECT_FALSE(self->error.Failed());

    ASSERT_EQ(mkdir(tmp.Join("sub").c_str(), 0755), 0);
    auto sub = OpenRealDir(tmp.Join("sub"));
    std::unique_ptr<i_dir::iterator> mine(sub->GetSelfIterator());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(std::u16string(mine->GetName()), u"sub");

    // A missing entry: the examination error moves into the directory.
    EXPECT_EQ(dir->GetIterator(u"absent"), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40011, 2247, kSource, "DoStat", 1611}));
    // Making the directory object does not need the directory to exist; its absence shows up at
    // the first use.
    auto gone = OpenRealDir(tmp.Join("absent"));
    EXPECT_EQ(gone->GetSelfIterator(), nullptr);
    EXPECT_EQ(gone->error.GetCode(), 0x40011u);
    // The call runs although the directory still holds the previous error, and its own error
    // replaces that one. A file with a pending error would refuse further work instead.
    EXPECT_EQ(gone->GetIterator(), nullptr);
    EXPECT_TRUE(ErrorIs(gone->error, {0x40011, 2247, kSource, "GetIterator", 991}));
    const Common::ErrorInfo* head = gone->error.GetHead();
    // The path appears as it was opened, without the slash that errors from Next carry.
    EXPECT_EQ(std::string(head->ops->GetNarrowParameter(head, "path")), tmp.Join("absent"));
}

TEST_F(PosixIteratorTest, SparseFilesOccupyLessThanTheirSize) {
    const std::string path = tmp.Join("sparse");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // One byte at offset 10485760 leaves a hole before it. The size becomes 10485761, while the
    // hole needs no blocks.
    ASSERT_EQ(pwrite(fd, "x", 1, 10 << 20), 1);
    close(fd);
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator(u"sparse"));
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->GetSize(), (10u << 20) + 1);
    EXPECT_LT(it->GetAllocatedSize(), it->GetSize());
}

TEST_F(PosixIteratorTest, NamesWithUndecodableBytesReopenTheirEntries) {
    // 0xE9 with nothing after it is not valid UTF-8. It is listed as the unit 0xF800 + 0xE9 =
    // U+F8E9, and opening by that name must turn the unit back into the byte.
    tmp.WriteFile("caf\xe9", "bytes");
    auto it = List();
    ASSERT_FALSE(it->error.Failed());
    EXPECT_EQ(std::u16string(it->GetName()), u"caf\uf8e9");
    std::unique_ptr<ri_file> by_iterator(dir->OpenI(it.get(), false));
    ASSERT_NE(by_iterator, nullptr);
    EXPECT_EQ(by_iterator->Size(), 5u);
    std::unique_ptr<file_identifier> id(it->GetIdentifier());
    ASSERT_NE(id, nullptr);
    auto* identifier = static_cast<the_identifier*>(id.get());
    EXPECT_EQ(std::u16string(identifier->GetName()), u"caf\uf8e9");
    // Compares the four bytes of the name and the closing zero.
    EXPECT_EQ(std::memcmp(identifier->GetBytes(), "caf\xe9", 5), 0);
    // The identifier must go on working without the iterator it came from.
    it.reset();
    std::unique_ptr<ri_file> by_identifier(dir->OpenI(id.get(), false));
    ASSERT_NE(by_identifier, nullptr);
    std::unique_ptr<i_dir::iterator> self(dir->GetIterator(id.get()));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->GetSize(), 5u);
    by_iterator.reset();
    by_identifier.reset();
    dir->Remove(u"caf\uf8e9");
    EXPECT_FALSE(dir->error.Failed());
    // An empty listing shows that Remove reached the entry with the raw byte.
    auto after = List();
    EXPECT_EQ(after->error.GetCode(), 0x40002u);
}

// The raw byte 0x80 and the UTF-8 form of U+F880 name two entries; whichever is listed, its name
// reaches that entry and never its twin.
TEST_F(PosixIteratorTest, TwinNamesOfAReservedUnitEachReachTheirOwnEntry) {
    // Two pairs: the byte 0x80 with the UTF-8 form of U+F880, and 0xFF with that of U+F8FF. Adding
    // 0xF800 to the raw byte would give both members of a pair the same name.
    const std::string twins[] = {"\x80", "\xef\xa2\x80", "\xff", "\xef\xa3\xbf"};
    for (const std::string& removed : twins) {
        SCOPED_TRACE(testing::PrintToString(removed));
        // The content of a file is its own raw name, which tells later what entry a listed name
        // really opened. Writing all four again also restores the one removed in the round before.
        for (const std::string& name : twins) tmp.WriteFile(name, name);
        std::set<std::string> seen;
        for (auto it = List(); !it->error.Failed(); it->Next()) {
            const std::u16string listed = it->GetName();
            std::unique_ptr<ri_file> file(dir->OpenI(listed.c_str(), false));
            ASSERT_NE(file, nullptr);
            std::string content(16, '\0');
            uint64_t read = 0;
            file->Read(content.data(), content.size(), read);
            content.resize(read);
            seen.insert(content);
            // Converting the listed name back must yield the entry's exact bytes, not those of its
            // twin.
            EXPECT_EQ(Common::FileNameToSystem(listed.c_str()), content);
            if (content == removed) {
                file.reset();
                dir->Remove(listed.c_str());
                EXPECT_FALSE(dir->error.Failed());
            }
        }
        // Four different contents mean that no name led to its twin's file.
        EXPECT_EQ(seen.size(), 4u);
        for (const std::string& name : twins) {
            struct stat data;
            // lstat gets the raw bytes directly, so this check does not depend on the name
            // conversion under test.
            EXPECT_EQ(lstat(tmp.Join(name).c_str(), &data) == 0, name != removed)
                << testing::PrintToString(name);
        }
    }
}

TEST_F(PosixIteratorTest, EntriesOpenThroughIteratorsAndIdentifiers) {
    ASSERT_EQ(mkdir(tmp.Join("sub").c_str(), 0755), 0);
    tmp.WriteFile("sub/inner", "in");
    auto it = List();
    ASSERT_EQ(std::u16string(it->GetName()), u"sub");
    std::unique_ptr<rio_dir> sub(dir->OpenDir(it.get()));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(std::u16string(sub->GetPath()), WidenPath(tmp.Join("sub/")));
    std::unique_ptr<file_identifier> id(it->GetIdentifier());
    std::unique_ptr<rio_dir> again(dir->OpenDir(id.get()));
    ASSERT_NE(again, nullptr);
    // The directory opened through the iterator and the one opened through the identifier compare
    // as equal.
    EXPECT_EQ(sub->CompareDir(again.get()), 0);
    std::unique_ptr<rio_file> inner(sub->OpenIO(u"inner", false));
    ASSERT_NE(inner, nullptr);

    std::unique_ptr<file_identifier> clone(id->Clone());
    // Its name and bytes both sort after sub, which fixes the sign of the two comparisons below.
    the_identifier other(u"zzz", "zzz", 4);
    EXPECT_EQ(dir->CompareIdentifiers(id.get(), clone.get()), 0);
    EXPECT_LT(dir->CompareIdentifiers(id.get(), &other), 0);
    EXPECT_GT(dir->CompareIdentifiers(&other, id.get()), 0);

    // Iterators and identifiers that are not this implementation's are refused.
    class foreign_identifier : public file_identifier {
    public:
        file_identifier* Clone() override { return new foreign_identifier; }
    } foreign;
    EXPECT_EQ(dir->OpenI(&foreign, false), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40007, 2251, kSource, "GetPath", 1098}));
    // This one has the right type but no bytes. Opening goes by the bytes, so the name alone is
    // not enough.
    the_identifier without_bytes(u"sub", nullptr, 0);
    EXPECT_EQ(dir->OpenDir(&without_bytes), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40007, 2251, kSource, "GetPath", 1098}));
    EXPECT_EQ(dir->GetIterator(&foreign), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40007, 2251, kSource, "GetIterator", 1033}));
    it->Next();  // past the end: the iterator no longer stands on an entry
    EXPECT_EQ(dir->OpenO(it.get(), false), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40007, 2251, kSource, "GetPath", 1084}));
    // Null is refused with the same error as an iterator at its end. The cast selects the
    // overload, as a bare nullptr would fit several pointer types.
    EXPECT_EQ(dir->OpenI(static_cast<i_dir::iterator*>(nullptr), false), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40007, 2251, kSource, "GetPath", 1084}));
}

// Finds the descriptor of the stream that lists `path` (the only one open on it).
int DescriptorOf(const std::string& path) {
    // The links in this directory lead to what the descriptors are open on, so the one whose
    // target equals the path is the stream's. The result stays -1 when none matches or the
    // directory cannot be read.
    DIR* fds = opendir("/proc/self/fd");
    int found = -1;
    for (dirent* e; fds && (e = readdir(fds)) != nullptr;) {
        // readlink adds no closing zero, so the buffer starts zeroed and its last byte is left out
        // of the size.
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && path == target)
            found = std::atoi(e->d_name);
    }
    if (fds) closedir(fds);
    return found;
}

TEST_F(PosixIteratorTest, AReadErrorEndsTheListingWithAnError) {
    tmp.WriteFile("a", "");
    // Placed beside the temporary directory and not inside it, so the listing still holds one
    // entry. The process number keeps parallel runs apart.
    const std::string file = tmp.WriteFile("../plain-" + std::to_string(getpid()), "");
    auto it = List();
    ASSERT_FALSE(it->error.Failed());
    // Put a regular file under the stream's descriptor: the next read of entries fails.
    const int stream_fd = DescriptorOf(tmp.path());
    ASSERT_GE(stream_fd, 0);
    const int plain = open(file.c_str(), O_RDONLY);
    ASSERT_GE(plain, 0);
    // dup2 swaps the open file under the same number, so the stream keeps its descriptor and knows
    // nothing of the change. The copy also stays valid after the close and unlink below.
    ASSERT_EQ(dup2(plain, stream_fd), stream_fd);
    close(plain);
    unlink(file.c_str());
    // The one entry has been passed already, so this step has to ask the system for more and meets
    // the regular file.
    it->Next();
    EXPECT_TRUE(ErrorIs(it->error, {0x40001, 2257, kSource, "Next", 1913}));
    // A real errno tells this failure from the normal end of a listing, which carries 0.
    EXPECT_EQ(PosixCause(it->error), ENOTDIR);
    const Common::ErrorInfo* head = it->error.GetHead();
    EXPECT_EQ(std::string(head->ops->GetNarrowParameter(head, "path")), tmp.path() + "/");
}

}  // namespace
