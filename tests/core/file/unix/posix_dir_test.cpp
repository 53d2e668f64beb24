/*
 * Runs the directory object returned by OpenRealDir against real entries in temporary directories
 * and compares the results with what plain system calls such as stat, lstat and statfs report.
 * Operations leave their outcome in the object's own error, so the checks read that error after
 * the call and, on failure, match its code, source, function and line with ErrorIs. The fixture
 * supplies a fresh directory and an object for it; requests without a method of their own travel
 * through IOCTL as structs that carry input and output. Behaviour that depends on a process's
 * first working directory is observed in a separate helper process.
 */
#include "core/file/unix/posix_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/linex/file_system_name.h"
#include "tests/support/entry_swapper.h"
#include "tests/support/error_expect.h"
#include "tests/support/posix_cause.h"
#include "tests/support/process_runner.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::ErrorIs;
using test_support::OpenRealDir;
using test_support::PosixCause;
using test_support::TempDir;
using test_support::WidenPath;

// Source name expected in errors that the directory object raises itself. Unsupported DOS
// attributes and unknown requests are reported under "core/include/file/dir" instead.
constexpr char kSource[] = "core/file/unix/posixsp";

// Looks at the head of the error chain and not at the causes below it. With no error the result is
// null, which EXPECT_STREQ reports as a mismatch instead of crashing on it.
const char* PathParameter(const Common::Error& error, const char* name = "path") {
    const Common::ErrorInfo* head = error.GetHead();
    return head ? head->ops->GetNarrowParameter(head, name) : nullptr;
}

// Uses lstat so that a link counts as an entry even when its target is gone. Any lstat failure
// reads as absence.
bool Exists(const std::string& path) {
    struct stat data;
    return lstat(path.c_str(), &data) == 0;
}

// The framework builds a new fixture for each test, so neither entries nor a sticky error carry
// over. Members are destroyed in reverse order: dir goes first, then the temporary directory it
// names.
class PosixDirTest : public ::testing::Test {
protected:
    void SetUp() override { dir = OpenRealDir(tmp.path()); }

    // Hands a request that opens a file of `name` (created with `mode`, under the umask 022) to
    // the directory; the file it gives, null on failure.
    template <typename Request>
    std::unique_ptr<rio_file> OpenThrough(Request& request, uint64_t code, const char16_t* name,
                                          uint32_t mode) {
        // These fields stay set after the call, so a test can hand the same request to IOCTL again
        // and change just the name.
        request.code = code;
        request.name = name;
        request.mode = mode;
        // The umask belongs to the whole process, so it is put back right after the request. With
        // 022 a requested 0666 becomes 0644, while 0640 stays as it is.
        const mode_t mask = umask(022);
        dir->IOCTL(&request);
        umask(mask);
        // The caller takes ownership here, but request.file keeps the raw pointer. It must not be
        // wrapped a second time unless another IOCTL has set it anew.
        return std::unique_ptr<rio_file>(request.file);
    }

    TempDir tmp;
    std::unique_ptr<rio_dir> dir;
};

// The base is a/b, so "../x" means a/x, and "./../../a/x" climbs to the temporary directory before
// going down again. An absolute name ignores the base. In "..//x/" the doubled and trailing
// slashes must drop out, since the system refuses a regular file named with a trailing slash.
TEST_F(PosixDirTest, NamesAreResolvedAgainstTheDirectory) {
    ASSERT_EQ(mkdir(tmp.Join("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(tmp.Join("a/b").c_str(), 0755), 0);
    tmp.WriteFile("a/x", "ax");
    const std::string absolute = tmp.WriteFile("abs", "absolute");
    auto b = OpenRealDir(tmp.Join("a/b"));
    struct Case {
        std::u16string name;
        const char* content;
    };
    const Case cases[] = {
        {u"../x", "ax"},
        {u"./../../a/x", "ax"},
        {WidenPath(absolute), "absolute"},
        {u"..//x/", "ax"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<ri_file> file(b->OpenI(c.name.c_str(), false));
        ASSERT_NE(file, nullptr) << c.content;
        EXPECT_FALSE(b->error.Failed());
        EXPECT_EQ(test_support::ReadToEnd(*file), c.content);
    }
}

TEST_F(PosixDirTest, PathsAndParents) {
    auto root = OpenRealDir("/");
    EXPECT_EQ(std::u16string(root->GetPath()), u"/");
    // The root is its own parent, so ".." must not climb past it or yield an empty path.
    std::unique_ptr<rio_dir> up(root->OpenDir(u".."));
    EXPECT_EQ(std::u16string(up->GetPath()), u"/");
    // A directory object is only a path: nothing is checked on disk.
    auto log = OpenRealDir("/var/log");
    EXPECT_EQ(std::u16string(log->GetPath()), u"/var/log/");
    std::unique_ptr<rio_dir> missing(dir->OpenDir(u"no/such/dir"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(std::u16string(missing->GetPath()), WidenPath(tmp.Join("no/such/dir/")));

    const std::u16string path = u"sub/deeper/name";
    // OpenParentDir takes this pointer by reference and moves it along the string, so path has to
    // outlive it. For "sub/deeper/name" it advances 11 characters, to "name", and the part before
    // it becomes the parent's path.
    const char16_t* name = path.c_str();
    std::unique_ptr<rio_dir> parent(dir->OpenParentDir(name));
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(std::u16string(name), u"name");
    EXPECT_EQ(std::u16string(parent->GetPath()), WidenPath(tmp.Join("sub/deeper/")));
    const char16_t* bare = u"plain";
    const char16_t* before = bare;
    std::unique_ptr<rio_dir> same(dir->OpenParentDir(bare));
    // Compares addresses, not text: a name without a separator leaves the pointer where it was,
    // and the parent is the directory itself.
    EXPECT_EQ(bare, before);
    EXPECT_EQ(std::u16string(same->GetPath()), std::u16string(dir->GetPath()));
    std::unique_ptr<rio_dir> writable(dir->OpenWritableDir());
    EXPECT_EQ(dir->CompareDir(writable.get()), 0);
}

// The answer is 0 for the same path, 1 when the other directory lies below this one, and 2
// otherwise, including when this one lies below the other. "/a" against "/ax" gives 2 because a
// shared prefix has to end at a separator; "/" against "/x" gives 1 because the root already ends
// with one.
TEST_F(PosixDirTest, CompareDir) {
    struct Case {
        const char* mine;
        const char* other;
        int expected;
    };
    const Case cases[] = {
        {"/a", "/ax", 2},  {"/a", "/a/b", 1}, {"/", "/x", 1},    {"/a", "/a", 0},
        {"/a/b", "/a", 2}, {"/ab", "/ax", 2}, {"/a", "/b/a", 2},
    };
    for (const auto& c : cases) {
        auto mine = OpenRealDir(c.mine);
        auto other = OpenRealDir(c.other);
        EXPECT_EQ(mine->CompareDir(other.get()), c.expected) << c.mine << " " << c.other;
    }
    EXPECT_EQ(dir->CompareDir(dir.get()), 0);
    // A null directory is accepted and counts as unrelated.
    EXPECT_EQ(dir->CompareDir(nullptr), 2);
}

TEST_F(PosixDirTest, FixedAnswers) {
    EXPECT_EQ(dir->GetCapabilities(), 0x83u);
    EXPECT_EQ(dir->GetSeparator(), u'/');
    EXPECT_TRUE(dir->IsSeparator(u'/'));
    // A backslash is an ordinary character in a name here, so it must not split paths.
    EXPECT_FALSE(dir->IsSeparator(u'\\'));
    EXPECT_TRUE(dir->IsCaseSensitive());
}

TEST_F(PosixDirTest, SpecialDirectories) {
    const char* saved = std::getenv("HOME");
    // Copied at once, because the setenv calls below may invalidate the string that getenv
    // returned. The pointer itself then serves just to tell whether HOME was set.
    const std::string saved_home = saved ? saved : "";
    setenv("HOME", "/home/someone", 1);
    struct Case {
        int kind;
        const char16_t* path;
    };
    const Case cases[] = {{143, u"/var/lib/"},
                          {144, u"/home/someone/"},
                          {145, u"/home/someone/"},
                          {149, u"/tmp/"},
                          {156, u"/var/log/"}};
    for (const auto& c : cases) {
        std::unique_ptr<rio_dir> special(dir->OpenSpecialDir(c.kind));
        ASSERT_NE(special, nullptr) << c.kind;
        EXPECT_FALSE(dir->error.Failed());
        EXPECT_EQ(std::u16string(special->GetPath()), c.path);
    }
    // A relative HOME is refused instead of being resolved against some directory. An unset HOME
    // below ends in the same error.
    setenv("HOME", "relative/home", 1);
    EXPECT_EQ(dir->OpenSpecialDir(144), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40007, 2251, kSource, "OpenSpecialDir", 891}));
    unsetenv("HOME");
    EXPECT_EQ(dir->OpenSpecialDir(145), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40007, 2251, kSource, "OpenSpecialDir", 891}));
    // A kind that is not known gives a different code from a known kind whose path cannot be
    // determined.
    EXPECT_EQ(dir->OpenSpecialDir(150), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x4000E, 2275, kSource, "OpenSpecialDir", 901}));
    // If HOME was not set at the start, the unsetenv above has already restored that state.
    if (saved) setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(PosixDirTest, CreateMakesTruncatesAndReportsFailures) {
    // Fixes the umask so that the 0644 expected below does not depend on the environment the tests
    // run in.
    const mode_t mask = umask(022);
    {
        std::unique_ptr<rio_file> file(dir->Create(u"new", false, nullptr));
        ASSERT_NE(file, nullptr);
        EXPECT_FALSE(dir->error.Failed());
        ASSERT_TRUE(Write(*file, "content", 7));
    }
    struct stat data;
    ASSERT_EQ(stat(tmp.Join("new").c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 07777, 0644u);
    EXPECT_EQ(data.st_size, 7);
    {
        std::unique_ptr<rio_file> again(dir->Create(u"new", false, nullptr));
        ASSERT_NE(again, nullptr);
        // The file held 7 bytes after the first block closed it, so a size of 0 shows that
        // creating over an existing file empties it.
        EXPECT_EQ(again->Size(), 0u);
    }
    // The second member is the mode of the new file. 0600 has no group or other bits, so the umask
    // of 022 takes nothing from it.
    const AccessRights rights = {0, 0600};
    std::unique_ptr<rio_file> own(dir->Create(u"own", true, &rights));
    ASSERT_EQ(stat(tmp.Join("own").c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 07777, 0600u);
    umask(mask);

    // A missing directory: the open error stays as the errno gives it.
    EXPECT_EQ(dir->Create(u"missing/file", false, nullptr), nullptr);
    // Open is the head of the chain here: for a missing path Create adds no error of its own on
    // top.
    EXPECT_TRUE(ErrorIs(dir->error, {0x40011, 2247, kSource, "Open", 679}));
    EXPECT_STREQ(PathParameter(dir->error), tmp.Join("missing/file").c_str());
    EXPECT_EQ(PosixCause(dir->error), ENOENT);
    // A directory cannot be opened for writing: the open error becomes a creation error.
    EXPECT_EQ(dir->Create(u".", false, nullptr), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x4000A, 2217, kSource, "Create", 818}));
    // The chain reads from the outside in: the Create error, then the Open error beneath it, and
    // the errno as the cause that PosixCause finds.
    ASSERT_NE(dir->error.GetHead()->next, nullptr);
    EXPECT_EQ(dir->error.GetHead()->next->code, 0x40007u);
    EXPECT_EQ(dir->error.GetHead()->next->line, 679);
    EXPECT_EQ(PosixCause(dir->error), EISDIR);
}

TEST_F(PosixDirTest, DeferredTruncationThatFails) {
    // A FIFO opens for writing and takes the lock, but cannot be truncated.
    ASSERT_EQ(mkfifo(tmp.Join("fifo").c_str(), 0600), 0);
    EXPECT_EQ(dir->Create(u"fifo", false, nullptr), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x4000A, 2217, kSource, "Create", 818}));
    // Three errors are stacked here: Create at the head, Open below it, and the failed truncation
    // below that, which ends in EINVAL.
    const Common::ErrorInfo* open = dir->error.GetHead()->next;
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->code, 0x40007u);
    EXPECT_EQ(open->line, 730);
    ASSERT_NE(open->next, nullptr);
    EXPECT_EQ(open->next->code, 0x40003u);
    EXPECT_EQ(open->next->line, 442);
    EXPECT_EQ(PosixCause(dir->error), EINVAL);
}

// Lambdas without captures convert to plain function pointers, so both ways of opening for output
// run through the same checks. OpenI returns another type and is checked apart.
TEST_F(PosixDirTest, OpeningNeedsAnExistingFile) {
    tmp.WriteFile("f", "abc");
    struct Case {
        const char* what;
        rio_file* (*open)(rio_dir&, const char16_t*);
    };
    const Case cases[] = {
        {"OpenO", [](rio_dir& d, const char16_t* n) { return d.OpenO(n, false); }},
        {"OpenIO", [](rio_dir& d, const char16_t* n) { return d.OpenIO(n, false); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.open(*dir, u"absent"), nullptr) << c.what;
        EXPECT_TRUE(ErrorIs(dir->error, {0x40011, 2247, kSource, "Open", 679})) << c.what;
        std::unique_ptr<rio_file> file(c.open(*dir, u"f"));
        ASSERT_NE(file, nullptr) << c.what;
        // Still the 3 bytes of "abc": opening an existing file for output must not truncate it as
        // Create does.
        EXPECT_EQ(file->Size(), 3u);
    }
    EXPECT_EQ(dir->OpenI(u"absent", false), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40011, 2247, kSource, "Open", 679}));
    EXPECT_STREQ(PathParameter(dir->error), tmp.Join("absent").c_str());
}

TEST_F(PosixDirTest, DirectoriesAreCreatedAndRemoved) {
    dir->CreateDir(u"d", nullptr);
    EXPECT_FALSE(dir->error.Failed());
    struct stat data;
    ASSERT_EQ(stat(tmp.Join("d").c_str(), &data), 0);
    EXPECT_TRUE(S_ISDIR(data.st_mode));
    // The name is now taken by a directory, and that is still a failure; callers that accept an
    // existing directory have to test for this code.
    dir->CreateDir(u"d", nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40013, 2202, kSource, "CreateDir", 952}));
    EXPECT_EQ(PosixCause(dir->error), EEXIST);
    const AccessRights rights = {0, 0700};
    dir->CreateDir(u"private", &rights);
    ASSERT_EQ(stat(tmp.Join("private").c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 0777, 0700u);

    dir->RemoveDir(u"d");
    EXPECT_FALSE(dir->error.Failed());
    EXPECT_FALSE(Exists(tmp.Join("d")));
    dir->RemoveDir(u"d");
    EXPECT_TRUE(ErrorIs(dir->error, {0x40011, 2247, kSource, "RemoveDir", 965}));
    // "." names the directory itself.
    auto self = OpenRealDir(tmp.Join("private"));
    // The system's rmdir rejects a path whose last component is ".", so this works just because
    // the name is first resolved to the directory's full path.
    self->RemoveDir(u".");
    EXPECT_FALSE(self->error.Failed());
    EXPECT_FALSE(Exists(tmp.Join("private")));
}

TEST_F(PosixDirTest, FilesAreRemovedAndRenamed) {
    tmp.WriteFile("f", "x");
    dir->Rename(u"f", u"g");
    EXPECT_FALSE(dir->error.Failed());
    EXPECT_TRUE(Exists(tmp.Join("g")));
    // The first rename moved "f" away, so the source is missing now. Errors about two entries
    // carry the source as "path1" and the target as "path2", both in full.
    dir->Rename(u"f", u"h");
    EXPECT_TRUE(ErrorIs(dir->error, {0x40011, 2247, kSource, "Rename", 931}));
    EXPECT_STREQ(PathParameter(dir->error, "path1"), tmp.Join("f").c_str());
    EXPECT_STREQ(PathParameter(dir->error, "path2"), tmp.Join("h").c_str());
    dir->Remove(u"g");
    EXPECT_FALSE(dir->error.Failed());
    EXPECT_FALSE(Exists(tmp.Join("g")));
    dir->Remove(u"g");
    EXPECT_TRUE(ErrorIs(dir->error, {0x40011, 2247, kSource, "Remove", 916}));
    EXPECT_STREQ(PathParameter(dir->error), tmp.Join("g").c_str());
    // A new operation starts clear.
    dir->CreateDir(u"d", nullptr);
    EXPECT_FALSE(dir->error.Failed());
}

TEST_F(PosixDirTest, NamesWithUndecodableBytes) {
    // U+F8E9 stands for the byte 0xE9 that is not valid UTF-8 on its own: 0xF800 + 0xE9. The entry
    // on disk must get that single byte, while U+00E9 below becomes the two bytes C3 A9.
    const std::u16string name = u"caf\uf8e9";
    std::unique_ptr<rio_file> file(dir->Create(name.c_str(), false, nullptr));
    ASSERT_NE(file, nullptr);
    file.reset();
    EXPECT_TRUE(Exists(tmp.Join("caf\xe9")));
    dir->Rename(name.c_str(), u"caf\u00e9");
    EXPECT_FALSE(dir->error.Failed());
    EXPECT_TRUE(Exists(tmp.Join("caf\xc3\xa9")));
    dir->Remove(u"caf\u00e9");
    EXPECT_FALSE(Exists(tmp.Join("caf\xc3\xa9")));
}

TEST_F(PosixDirTest, UnrepresentableNamesNameNoEntry) {
    // A lone surrogate has no system form; the operations must not fall back to the directory.
    const char16_t bad[] = {u'x', 0xD800, 0};
    auto self = OpenRealDir(tmp.path());
    // The temporary directory is still empty, so a bad name taken as an empty one would resolve to
    // the directory and rmdir would really remove it. The Exists check after this call catches
    // that.
    self->RemoveDir(bad);
    EXPECT_TRUE(ErrorIs(self->error, {0x40008, 2262, kSource, "RemoveDir", 963}));
    EXPECT_TRUE(Exists(tmp.path()));
    self->Remove(bad);
    EXPECT_TRUE(ErrorIs(self->error, {0x40008, 2262, kSource, "Remove", 914}));
    // The code follows the kind of operation: renaming reports 0x40009 where the removals above
    // report 0x40008, and creating calls below report 0x4000A.
    self->Rename(bad, u"y");
    EXPECT_TRUE(ErrorIs(self->error, {0x40009, 2263, kSource, "Rename", 929}));
    self->CreateDir(bad, nullptr);
    EXPECT_TRUE(ErrorIs(self->error, {0x4000A, 2217, kSource, "CreateDir", 942}));
    self->SetUnixPermissions(bad, 0700);
    EXPECT_TRUE(ErrorIs(self->error, {0x40007, 2251, kSource, "SetUnixPermissions", 1341}));
    self->SetUnixOwner(bad, 0, 0);
    EXPECT_TRUE(ErrorIs(self->error, {0x40007, 2251, kSource, "SetUnixOwner", 1325}));
    self->CreateDeviceNode(bad, 3, 0600, 0, 0);
    EXPECT_TRUE(ErrorIs(self->error, {0x4000A, 2217, kSource, "CreateDeviceNode", 1397}));
    self->CreateHardLink(bad, u"y");
    EXPECT_TRUE(ErrorIs(self->error, {0x4000A, 2217, kSource, "CreateHardLink", 1441}));
    // The bad name is now the second argument. The differing lines, 1441 and 1448, show that the
    // two names are converted separately and that either one stops the call.
    self->CreateHardLink(u"y", bad);
    EXPECT_TRUE(ErrorIs(self->error, {0x4000A, 2217, kSource, "CreateHardLink", 1448}));
    self->CreateSymLink(bad, u"y");
    EXPECT_TRUE(ErrorIs(self->error, {0x4000A, 2217, kSource, "CreateSymLink", 1469}));
    // The failure is recorded by GetPath, which turns the name into a path, so the error names
    // that function and not OpenDir.
    EXPECT_EQ(self->OpenDir(bad), nullptr);
    EXPECT_TRUE(ErrorIs(self->error, {0x40007, 2251, kSource, "GetPath", 1070}));
    EXPECT_EQ(self->Create(bad, false, nullptr), nullptr);
    EXPECT_TRUE(ErrorIs(self->error, {0x4000A, 2217, kSource, "Create", 818}));
    EXPECT_EQ(self->GetIterator(bad), nullptr);
    EXPECT_TRUE(ErrorIs(self->error, {0x40007, 2251, kSource, "GetIterator", 1011}));
    // After the whole series the directory must still be there, whichever operation might have
    // fallen back to it.
    EXPECT_TRUE(Exists(tmp.path()));
}

TEST_F(PosixDirTest, PermissionsAndOwners) {
    tmp.WriteFile("f", "x");
    ASSERT_EQ(symlink("f", tmp.Join("link").c_str()), 0);
    dir->SetUnixPermissions(u"f", 0640);
    EXPECT_FALSE(dir->error.Failed());
    struct stat data;
    ASSERT_EQ(stat(tmp.Join("f").c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 07777, 0640u);
    // A link is refused and its target keeps its mode.
    dir->SetUnixPermissions(u"link", 0777);
    EXPECT_TRUE(ErrorIs(dir->error, {0x4000E, 2275, kSource, "SetUnixPermissions", 1349}));
    // No errno lies behind this error: the link is turned down by the object's own decision,
    // unlike the absent entry below.
    EXPECT_EQ(PosixCause(dir->error), -1);
    ASSERT_EQ(stat(tmp.Join("f").c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 07777, 0640u);
    dir->SetUnixPermissions(u"absent", 0600);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40011, 2247, kSource, "SetUnixPermissions", 1347}));
    // SetAccessRights ends in the same permission bits as SetUnixPermissions, here 0604.
    const AccessRights rights = {0xFFFFFFFF, 0604};
    dir->SetAccessRights(u"f", &rights);
    ASSERT_EQ(stat(tmp.Join("f").c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 07777, 0604u);
    dir->SetDOSAttributes(u"f", 1);
    EXPECT_TRUE(
        ErrorIs(dir->error, {0x4000E, 2275, "core/include/file/dir", "SetDOSAttributes", 226}));

    dir->SetUnixOwner(u"absent", 0, 0);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40011, 2247, kSource, "SetUnixOwner", 1327}));
    // Skipping returns from the test, so the checks that work without root have to stand above
    // this line.
    if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    // The link itself changes owner, not its target.
    dir->SetUnixOwner(u"link", 1234, 5678);
    EXPECT_FALSE(dir->error.Failed());
    ASSERT_EQ(lstat(tmp.Join("link").c_str(), &data), 0);
    EXPECT_EQ(data.st_uid, 1234u);
    EXPECT_EQ(data.st_gid, 5678u);
    ASSERT_EQ(stat(tmp.Join("f").c_str(), &data), 0);
    // The target was created by this process, so its owner must still be the effective user and
    // not 1234.
    EXPECT_EQ(data.st_uid, geteuid());
}

// A second process swaps the entry with a link to a file of root's: the mode and times meant
// for the entry never reach the link's target.
TEST_F(PosixDirTest, ModesAndTimesNeverFollowALinkSwappedIn) {
    // The link's target lives in a directory of its own, so nothing done to entries of tmp can
    // touch it except through the link.
    TempDir outside;
    const std::string precious = outside.WriteFile("precious", "root's own");
    ASSERT_EQ(chmod(precious.c_str(), 0600), 0);
    struct stat before;
    ASSERT_EQ(stat(precious.c_str(), &before), 0);
    tmp.WriteFile("entry", "x");
    ASSERT_EQ(mkdir(tmp.Join("other").c_str(), 0755), 0);
    ASSERT_EQ(symlink(precious.c_str(), tmp.Join("other/link").c_str()), 0);
    {
        // The swapper exists just for this block, so the target is examined after the swapping
        // object is gone.
        test_support::EntrySwapper swapper(tmp.Join("entry"), tmp.Join("other/link"));
        EntryTimesRequest times = {};
        times.code = kIoctlSetEntryTimes;
        times.name = u"entry";
        // A value far from the present, so that a time written to the target would show in the
        // whole seconds compared below.
        times.modification_time = times.access_time = 86400000;
        // The swap can fall between looking at the entry and changing it, so many rounds are
        // needed to hit that gap. Errors are not checked, because a round may rightly fail when it
        // finds the link in place.
        for (int i = 0; i < 2000; ++i) {
            dir->SetUnixPermissions(u"entry", 06777);
            dir->IOCTL(&times);
        }
    }
    struct stat after;
    ASSERT_EQ(stat(precious.c_str(), &after), 0);
    // The attempted mode was 06777. Comparing under 07777 also reveals set-user-ID and
    // set-group-ID bits that leaked through.
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
}

TEST_F(PosixDirTest, NodesAndLinks) {
    struct Case {
        uint32_t kind;
        mode_t type;
    };
    // These kinds can be created without root. Kinds 1 and 2, the character and block devices,
    // wait until after the root check at the end.
    const Case cases[] = {{0, S_IFREG}, {3, S_IFIFO}, {4, S_IFSOCK}};
    for (const auto& c : cases) {
        // Builds the digit by adding to u'0', so kind 3 gives "node3"; this holds for kinds below
        // 10.
        const std::u16string name = u"node" + std::u16string(1, u'0' + c.kind);
        dir->CreateDeviceNode(name.c_str(), c.kind, 0600, 0, 0);
        EXPECT_FALSE(dir->error.Failed()) << c.kind;
        struct stat data;
        ASSERT_EQ(lstat(tmp.Join("node" + std::to_string(c.kind)).c_str(), &data), 0);
        EXPECT_EQ(data.st_mode & S_IFMT, c.type);
        EXPECT_EQ(data.st_mode & 0777, 0600u);
    }
    dir->CreateDeviceNode(u"node3", 3, 0600, 0, 0);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40013, 2202, kSource, "CreateDeviceNode", 1428}));
    // A kind outside the known ones is rejected before any entry appears, as the Exists check
    // confirms.
    dir->CreateDeviceNode(u"node5", 5, 0600, 0, 0);
    EXPECT_TRUE(ErrorIs(dir->error, {0x4000A, 2217, kSource, "CreateDeviceNode", 1423}));
    EXPECT_FALSE(Exists(tmp.Join("node5")));

    tmp.WriteFile("f", "x");
    // The new name comes first and the existing file second, the reverse of the system's link
    // call. The link count of 2 shows that both names share one file.
    dir->CreateHardLink(u"hard", u"f");
    EXPECT_FALSE(dir->error.Failed());
    struct stat data;
    ASSERT_EQ(stat(tmp.Join("f").c_str(), &data), 0);
    EXPECT_EQ(data.st_nlink, 2u);
    dir->CreateHardLink(u"hard2", u"absent");
    EXPECT_TRUE(ErrorIs(dir->error, {0x40011, 2247, kSource, "CreateHardLink", 1453}));
    EXPECT_STREQ(PathParameter(dir->error, "path1"), tmp.Join("hard2").c_str());
    EXPECT_STREQ(PathParameter(dir->error, "path2"), tmp.Join("absent").c_str());

    // The target is stored as given, not joined with the directory.
    dir->CreateSymLink(u"soft", u"../elsewhere/f");
    EXPECT_FALSE(dir->error.Failed());
    char target[64] = {};
    // readlink writes no terminator. The zeroed buffer and the byte held back keep target a valid
    // string.
    ASSERT_GT(readlink(tmp.Join("soft").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "../elsewhere/f");
    dir->CreateSymLink(u"soft", u"x");
    EXPECT_TRUE(ErrorIs(dir->error, {0x40013, 2202, kSource, "CreateSymLink", 1475}));
    EXPECT_STREQ(PathParameter(dir->error, "path1"), tmp.Join("soft").c_str());
    // "path2" is the target text as given, "x", while "path1" is a full path.
    EXPECT_STREQ(PathParameter(dir->error, "path2"), "x");

    if (geteuid() != 0) GTEST_SKIP() << "device nodes need root";
    dir->CreateDeviceNode(u"chr", 1, 0600, 1, 3);
    // The last two arguments are the major and minor numbers. Minor 300 does not fit in 8 bits, so
    // a device number packed the old narrow way would not match makedev(7, 300).
    dir->CreateDeviceNode(u"blk", 2, 0600, 7, 300);
    struct stat chr, blk;
    ASSERT_EQ(lstat(tmp.Join("chr").c_str(), &chr), 0);
    ASSERT_EQ(lstat(tmp.Join("blk").c_str(), &blk), 0);
    EXPECT_TRUE(S_ISCHR(chr.st_mode));
    EXPECT_EQ(chr.st_rdev, makedev(1, 3));
    EXPECT_TRUE(S_ISBLK(blk.st_mode));
    EXPECT_EQ(blk.st_rdev, makedev(7, 300));
}

TEST_F(PosixDirTest, EntryTimes) {
    tmp.WriteFile("f", "x");
    EntryTimesRequest request = {};
    request.code = kIoctlSetEntryTimes;
    request.name = u"f";
    request.modification_time = 1500000000123;
    // The system offers no way to set a creation time. The request must still succeed, and the
    // check below covers the other two times.
    request.creation_time = 42;
    request.access_time = 1400000000456;
    dir->IOCTL(&request);
    EXPECT_FALSE(dir->error.Failed());
    // The endings 123 and 456 make sure that the fine part of each time survives and that the two
    // are not swapped.
    EXPECT_EQ(test_support::FileTimes(tmp.Join("f")),
              std::make_pair(int64_t{1500000000123}, int64_t{1400000000456}));

    ASSERT_EQ(symlink("f", tmp.Join("link").c_str()), 0);
    request.name = u"link";
    dir->IOCTL(&request);
    // Links are refused as in SetUnixPermissions. An absent entry fails at an earlier line with
    // the code for a missing path.
    EXPECT_TRUE(ErrorIs(dir->error, {0x4000E, 2275, kSource, "IOCTL", 1521}));
    request.name = u"absent";
    dir->IOCTL(&request);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40011, 2247, kSource, "IOCTL", 1519}));
}

TEST_F(PosixDirTest, DeviceAndFileSystemType) {
    struct stat data;
    ASSERT_EQ(stat(tmp.path().c_str(), &data), 0);
    // A directory that does not exist yet lies on the device of its nearest ancestor.
    auto missing = OpenRealDir(tmp.Join("not/yet/there"));
    DeviceRequest device = {};
    device.code = kIoctlGetDevice;
    missing->IOCTL(&device);
    EXPECT_FALSE(missing->error.Failed());
    EXPECT_EQ(device.major, major(data.st_dev));
    EXPECT_EQ(device.minor, minor(data.st_dev));
    ASSERT_NE(device.path, nullptr);
    // The numbers come from the nearest existing ancestor, but the path handed back is the one the
    // object was opened with.
    EXPECT_EQ(std::u16string(device.path), WidenPath(tmp.Join("not/yet/there/")));

    struct statfs fs;
    ASSERT_EQ(statfs(tmp.path().c_str(), &fs), 0);
    std::u16string expected;
    // The expected name is the shared table's name in upper case. toupper is undefined for
    // negative values, hence the cast to unsigned char first.
    for (const char* p = LinuxEx::FileSystemTypeName(fs.f_type); *p; ++p)
        expected.push_back(static_cast<char16_t>(std::toupper(static_cast<unsigned char>(*p))));
    FileSystemTypeRequest type = {};
    type.code = kIoctlGetFileSystemType;
    dir->IOCTL(&type);
    EXPECT_FALSE(dir->error.Failed());
    EXPECT_EQ(std::u16string(type.name), expected);
    // The sticky error stays as it was on success.
    dir->SetUnixPermissions(u"absent", 0600);
    dir->IOCTL(&type);
    EXPECT_EQ(dir->error.GetCode(), 0x40011u);
    // Unlike the device request, this one does not climb to an existing ancestor, so a missing
    // directory is an error.
    missing->IOCTL(&type);
    EXPECT_TRUE(ErrorIs(missing->error, {0x40011, 2247, kSource, "IOCTL", 1548}));

    // A code that the directory does not know ends in the general answer for unsupported requests,
    // which carries the other source name.
    IoctlRequest unknown = {MakeIoctlCode('N', 'O', 'P', 'E')};
    dir->IOCTL(&unknown);
    EXPECT_TRUE(ErrorIs(dir->error, {0x4000E, 2275, "core/include/file/dir", "IOCTL", 188}));
}

TEST_F(PosixDirTest, EntryStatusFollowsLinks) {
    tmp.WriteFile("f", "x");
    ASSERT_EQ(symlink("f", tmp.Join("link").c_str()), 0);
    struct stat data;
    ASSERT_EQ(stat(tmp.Join("f").c_str(), &data), 0);
    for (const char16_t* name : {u"f", u"link"}) {
        // A new zeroed request in each round keeps the values found for "f" from making the check
        // of "link" pass.
        EntryStatusRequest request = {};
        request.code = kIoctlGetFileStatus;
        request.name = name;
        dir->IOCTL(&request);
        EXPECT_FALSE(dir->error.Failed());
        // Both names must give the inode of "f": the status is that of the link's target, in
        // contrast to the permission and time calls, which refuse links.
        EXPECT_EQ(request.status.inode, data.st_ino);
        EXPECT_EQ(request.status.device, data.st_dev);
        EXPECT_EQ(request.status.mode, data.st_mode);
    }
    EntryStatusRequest absent = {};
    absent.code = kIoctlGetFileStatus;
    absent.name = u"absent";
    dir->IOCTL(&absent);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40011, 2247, kSource, "IOCTL", 1566}));

    IoctlRequest sync = {kIoctlSyncDir};
    dir->IOCTL(&sync);
    EXPECT_FALSE(dir->error.Failed());
    auto missing = OpenRealDir(tmp.Join("missing"));
    // Syncing has to open or reach the directory itself, so here a path that exists nowhere on
    // disk does fail.
    missing->IOCTL(&sync);
    EXPECT_TRUE(ErrorIs(missing->error, {0x40011, 2247, kSource, "IOCTL", 1576}));
}

TEST_F(PosixDirTest, OpenOrCreateNeverTruncatesNorFollowsLinks) {
    OpenOrCreateRequest request = {};
    std::unique_ptr<rio_file> created = OpenThrough(request, kIoctlOpenOrCreate, u"new", 0666);
    ASSERT_NE(created, nullptr);
    EXPECT_FALSE(dir->error.Failed());
    ASSERT_TRUE(Write(*created, "kept", 4));
    struct stat data;
    ASSERT_EQ(stat(tmp.Join("new").c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 07777, 0644u);

    // The first file is still open and the request still names "new", so this opens an existing
    // file. Reading back "kept" proves that nothing was truncated and that reading starts at the
    // beginning.
    dir->IOCTL(&request);
    std::unique_ptr<rio_file> again(request.file);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(test_support::ReadToEnd(*again), "kept");
    // Without a lock at open: another descriptor of the file locks it at once.
    again->LockExclusive(0, 1, false);
    EXPECT_FALSE(again->error.Failed());

    tmp.WriteFile("target", "secret");
    ASSERT_EQ(symlink("target", tmp.Join("link").c_str()), 0);
    request.name = u"link";
    dir->IOCTL(&request);
    // request.file held the pointer from the successful call, so null here proves that a failed
    // request clears it. Otherwise a caller could take ownership of the same file twice.
    EXPECT_EQ(request.file, nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40007, 2251, kSource, "Open", 679}));
    EXPECT_EQ(test_support::ReadFileOrDie(tmp.Join("target")), "secret");
    ASSERT_EQ(mkfifo(tmp.Join("fifo").c_str(), 0600), 0);
    request.name = u"fifo";
    dir->IOCTL(&request);
    EXPECT_EQ(request.file, nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {0x40007, 2251, kSource, "Open", 690}));
}

TEST_F(PosixDirTest, CreateNewFileTakesOnlyAFreeName) {
    CreateNewFileRequest request = {};
    std::unique_ptr<rio_file> created = OpenThrough(request, kIoctlCreateNewFile, u"new", 0640);
    ASSERT_NE(created, nullptr);
    EXPECT_FALSE(dir->error.Failed());
    struct stat data;
    ASSERT_EQ(stat(tmp.Join("new").c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 07777, 0640u);
    ASSERT_TRUE(Write(*created, "kept", 4));
    // Without a lock at open.
    created->LockExclusive(0, 0, false);
    EXPECT_FALSE(created->error.Failed());

    tmp.WriteFile("target", "secret");
    ASSERT_EQ(symlink("target", tmp.Join("link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", tmp.Join("dangling").c_str()), 0);
    // The name is taken in all three cases. For "dangling" the link itself occupies it, although
    // the target does not exist.
    for (const char16_t* taken : {u"new", u"link", u"dangling"}) {
        EXPECT_EQ(OpenThrough(request, kIoctlCreateNewFile, taken, 0640), nullptr);
        EXPECT_EQ(dir->TakeError().GetCode(), kFileErrorExists);
    }
    EXPECT_EQ(test_support::ReadFileOrDie(tmp.Join("new")), "kept");
    EXPECT_EQ(test_support::ReadFileOrDie(tmp.Join("target")), "secret");
    // Creating through the dangling link would have made "nowhere" in the directory, so its
    // absence shows that the link was not followed.
    EXPECT_EQ(access(tmp.Join("nowhere").c_str(), F_OK), -1);
}

TEST_F(PosixDirTest, DriveSize) {
    uint64_t total = 0, free = 0, available = 0;
    dir->GetDriveSize(total, free, available);
    EXPECT_FALSE(dir->error.Failed());
    struct statfs fs;
    ASSERT_EQ(statfs(tmp.path().c_str(), &fs), 0);
    // The cast widens the block size before multiplying, so the product is computed in 64 bits.
    EXPECT_EQ(total, static_cast<uint64_t>(fs.f_bsize) * fs.f_blocks);
    // Free space can change between the two calls, so just the order is checked. Available may be
    // less than free because file systems can reserve blocks for root.
    EXPECT_GE(free, available);
    EXPECT_GE(total, free);
    auto missing = OpenRealDir(tmp.Join("absent"));
    missing->GetDriveSize(total, free, available);
    EXPECT_TRUE(ErrorIs(missing->error, {0x40011, 2247, kSource, "GetDriveSize", 1157}));
    // The three variables still held the sizes from the first call, so the zero sum shows that a
    // failed call resets its outputs.
    EXPECT_EQ(total + free + available, 0u);
}

// OpenCurrentDir keeps the directory of its first call for the life of the process. A helper
// started in a chosen directory makes that first call predictable, whatever this process has done
// before.
TEST(OpenCurrentDirTest, KeepsTheFirstWorkingDirectory) {
    TempDir tmp;
    ASSERT_EQ(mkdir(tmp.Join("start").c_str(), 0755), 0);
    test_support::RunOptions options;
    options.working_dir = tmp.Join("start");
    auto result = test_support::RunProgram(test_support::HelperPath("posix_dir_helper"),
                                           {"chdir", tmp.path()}, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::string start = tmp.Join("start/");
    // The helper changes to tmp between its two prints, yet both lines must name "start".
    EXPECT_EQ(result.out, start + "\n" + start + "\n");

    // Without a working directory the root stands in.
    ASSERT_EQ(mkdir(tmp.Join("doomed").c_str(), 0755), 0);
    options.working_dir = tmp.Join("doomed");
    result = test_support::RunProgram(test_support::HelperPath("posix_dir_helper"), {"removed"},
                                      options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "/\n");

    // A working directory longer than a page is read whole, not replaced by the root.
    options.working_dir = tmp.path();
    // The helper goes down 25 levels of 200 characters, which with their slashes add 25 * 201 =
    // 5025 bytes to the path, more than the 4096 checked below.
    result =
        test_support::RunProgram(test_support::HelperPath("posix_dir_helper"), {"deep"}, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const size_t newline = result.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_GT(newline, 4096u);
    // The first line comes from OpenCurrentDir and the second from getcwd with a large buffer plus
    // a slash. Comparing everything after the first newline also rules out extra output.
    EXPECT_EQ(result.out.substr(0, newline + 1), result.out.substr(newline + 1));
}

}  // namespace
