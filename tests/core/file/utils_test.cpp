#include "core/file/utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/error_expect.h"
#include "tests/support/stub_dir.h"

namespace {

using test_support::ErrorIs;

// An in-memory file system of paths ("/a/b"), enough for the directory walks: entries have a
// kind; directories listed in `unopenable` cannot be opened from an iterator. Every call of
// CreateDir, Remove and RemoveDir is logged.
struct FakeFs {
    // Maps a full path without a trailing slash to its kind. The map is sorted by path, which
    // makes listings, and so the expected logs, repeatable.
    std::map<std::string, uint32_t> entries{{"/", kEntryDirectory}};
    std::set<std::string> unopenable;
    std::vector<std::string> log;

    // "/a/b" gives "/a" and "/a" gives "/". The root is its own parent, so going up from it stays
    // there.
    static std::string Parent(const std::string& path) {
        const size_t slash = path.rfind('/');
        return slash == 0 ? "/" : path.substr(0, slash);
    }
    // The root already ends in a slash, so it is handled apart to give "/a" and not "//a".
    static std::string Join(const std::string& dir, const std::string& name) {
        return dir == "/" ? "/" + name : dir + "/" + name;
    }
    // Kinds from kEntryDirectory upwards count as directories, so more than one kind can be one. A
    // missing path is not a directory.
    bool IsDir(const std::string& path) const {
        auto it = entries.find(path);
        return it != entries.end() && it->second >= kEntryDirectory;
    }
    // Finds direct children only, since the parent has to match exactly. The root is skipped
    // because it is its own parent and would otherwise be listed as its own child.
    std::vector<std::string> Children(const std::string& dir) const {
        std::vector<std::string> out;
        for (const auto& [path, kind] : entries)
            if (path != "/" && Parent(path) == dir) out.push_back(path);
        return out;
    }
};

// Cuts each unit to one char with no real conversion, so this and Wide suit ASCII names only.
std::string Narrow(const char16_t* s) {
    return std::string(s, s + std::char_traits<char16_t>::length(s));
}
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

Common::Error Fail(uint32_t code) {
    return MakeFileError(code, COMMON_ERROR_SITE("fake", "Op", 1));
}

// Walks a list of paths taken when it was made, so removing entries does not shift its position.
// The kind is still looked up live in the FakeFs. An empty list starts out with the end-of-file
// error set, just as if the last entry had been passed.
class FakeIterator : public i_dir::iterator {
public:
    FakeIterator(const FakeFs& fs, std::vector<std::string> paths)
        : fs_(fs), paths_(std::move(paths)) {
        if (paths_.empty())
            error = Fail(kFileErrorEndOfFile);
        else
            name_ = Wide(paths_[0].substr(paths_[0].rfind('/') + 1));
    }
    void Next() override {
        // Once ended, the iterator stays ended. GetKind and path need an entry to stand on, so
        // they are valid only while no error is set.
        if (error.Failed()) return;
        if (++at_ >= paths_.size()) {
            error = Fail(kFileErrorEndOfFile);
            return;
        }
        name_ = Wide(paths_[at_].substr(paths_[at_].rfind('/') + 1));
    }
    file_identifier* GetIdentifier() override { return nullptr; }
    const char16_t* GetName() override { return name_.c_str(); }
    uint64_t GetSize() override { return 0; }
    // The at call throws if the current entry has been removed meanwhile, so the kind must be read
    // before the removal.
    uint32_t GetKind() override { return fs_.entries.at(paths_[at_]); }
    const std::string& path() const { return paths_[at_]; }

private:
    const FakeFs& fs_;
    std::vector<std::string> paths_;
    size_t at_ = 0;
    std::u16string name_;
};

// A directory object is no more than a path: it can be opened for something that does not exist,
// which lets CreateDirTree work on missing directories. Existence is checked when it is listed,
// created or removed. The text given by GetPath ends in a slash, as in "/a/", and the root stays
// "/".
class FakeDir : public test_support::StubRioDir {
public:
    FakeDir(FakeFs& fs, std::string path)
        : fs_(fs), path_(std::move(path)), text_(Wide(path_ == "/" ? "/" : path_ + "/")) {}

    rio_dir* OpenDir(const char16_t* name) override {
        const std::string n = Narrow(name);
        if (n == ".") return new FakeDir(fs_, path_);
        // At the root this opens the root again, so a caller that climbs has to notice by itself
        // that it is at the top.
        if (n == "..") return new FakeDir(fs_, FakeFs::Parent(path_));
        return new FakeDir(fs_, FakeFs::Join(path_, n));
    }
    rio_dir* OpenDir(iterator* at) override {
        // The cast relies on the iterator coming from a FakeDir.
        const std::string& path = static_cast<FakeIterator*>(at)->path();
        if (fs_.unopenable.count(path)) {
            error = Fail(kFileErrorAccessDenied);
            return nullptr;
        }
        return new FakeDir(fs_, path);
    }
    iterator* GetIterator() override {
        if (!fs_.IsDir(path_)) {
            error = Fail(kFileErrorNotFound);
            return nullptr;
        }
        return new FakeIterator(fs_, fs_.Children(path_));
    }
    // Gives an iterator over one entry, the directory itself, or null and an error when the path
    // is missing or is no directory.
    iterator* GetSelfIterator() override {
        if (!fs_.IsDir(path_)) {
            error = Fail(kFileErrorNotFound);
            return nullptr;
        }
        return new FakeIterator(fs_, {path_});
    }
    const char16_t* GetPath() override { return text_.c_str(); }
    // Returns 0 for the same path, 1 if the other lies below this one, and 2 otherwise. The slash
    // at the end of the prefix matters: for "/a" it is "/a/", so "/a/b" gives 1 but "/ab" gives 2.
    int CompareDir(i_dir* other) override {
        auto* o = dynamic_cast<FakeDir*>(other);
        if (o == nullptr) return 2;
        if (o->path_ == path_) return 0;
        const std::string prefix = path_ == "/" ? "/" : path_ + "/";
        return o->path_.compare(0, prefix.size(), prefix) == 0 ? 1 : 2;
    }
    // Erases whatever the path names without checking its kind, and a missing entry is no error.
    // The log is what shows a wrong call.
    void Remove(const char16_t* name) override {
        const std::string path = FakeFs::Join(path_, Narrow(name));
        fs_.log.push_back("rm " + path);
        fs_.entries.erase(path);
    }
    void CreateDir(const char16_t* name, const AccessRights*) override {
        EXPECT_EQ(Narrow(name), ".");
        // Logged before the checks, so failed attempts appear in the expected logs too.
        fs_.log.push_back("mkdir " + path_);
        // A file of that name also counts as existing. Only then is the parent checked, which must
        // be a directory.
        if (fs_.entries.count(path_))
            error = Fail(kFileErrorExists);
        else if (!fs_.IsDir(FakeFs::Parent(path_)))
            error = Fail(kFileErrorNotFound);
        else
            fs_.entries[path_] = kEntryDirectory;
    }
    void RemoveDir(const char16_t* name) override {
        EXPECT_EQ(Narrow(name), ".");
        fs_.log.push_back("rmdir " + path_);
        // As with a real rmdir, a directory that still has children stays and an error is set.
        if (fs_.Children(path_).empty())
            fs_.entries.erase(path_);
        else
            error = Fail(kFileErrorDelete);
    }

private:
    FakeFs& fs_;
    std::string path_;
    std::u16string text_;
};

TEST(CreateDirTreeTest, AnExistingDirectoryIsLeftAlone) {
    FakeFs fs;
    fs.entries["/a"] = kEntryDirectory;
    FakeDir dir(fs, "/a");
    EXPECT_FALSE(CreateDirTree(dir).Failed());
    // No mkdir is even tried when the directory is there.
    EXPECT_TRUE(fs.log.empty());
}

TEST(CreateDirTreeTest, MissingAncestorsAreCreatedFromTheTop) {
    FakeFs fs;
    fs.entries["/a"] = kEntryDirectory;
    FakeDir dir(fs, "/a/b/c/d");
    EXPECT_FALSE(CreateDirTree(dir).Failed());
    // The first two attempts fail because their parents are missing, and /a/b succeeds under the
    // existing /a. The way down then repeats the two that failed.
    EXPECT_EQ(fs.log, (std::vector<std::string>{"mkdir /a/b/c/d", "mkdir /a/b/c", "mkdir /a/b",
                                                "mkdir /a/b/c", "mkdir /a/b/c/d"}));
    EXPECT_TRUE(fs.IsDir("/a/b/c/d"));
    // The failed attempts of the climb must not leave an error behind in the caller's object.
    EXPECT_FALSE(dir.error.Failed());
}

TEST(CreateDirTreeTest, AFileInTheWayGivesTheErrorOfTheWayDown) {
    FakeFs fs;
    fs.entries["/a"] = kEntryFile;
    FakeDir dir(fs, "/a/b/c");
    const Common::Error error = CreateDirTree(dir);
    EXPECT_EQ(error.GetCode(), kFileErrorNotFound);
    // The climb ends at /a, where mkdir reports that the name exists. On the way down /a/b fails
    // again, as /a is a file, and that not-found error is returned; /a/b/c is not tried a second
    // time.
    EXPECT_EQ(fs.log,
              (std::vector<std::string>{"mkdir /a/b/c", "mkdir /a/b", "mkdir /a", "mkdir /a/b"}));
}

TEST(CreateDirTreeTest, TheClimbStopsAtTheRoot) {
    FakeFs fs;
    fs.entries.erase("/");  // nothing can be created anywhere
    FakeDir dir(fs, "/x/y");
    EXPECT_EQ(CreateDirTree(dir).GetCode(), kFileErrorNotFound);
    // The root is its own parent, so a climb without a stop would repeat the last mkdir forever.
    EXPECT_EQ(fs.log, (std::vector<std::string>{"mkdir /x/y", "mkdir /x", "mkdir /"}));
}

TEST(RemoveDirTreeTest, RemovesEverythingDepthFirst) {
    for (bool keep_top : {false, true}) {
        SCOPED_TRACE(keep_top);
        FakeFs fs;
        fs.entries = {{"/", kEntryDirectory},      {"/t", kEntryDirectory},
                      {"/t/f1", kEntryFile},       {"/t/link", kEntrySymLink},
                      {"/t/d", kEntryDirectory},   {"/t/d/f2", kEntryFile},
                      {"/t/d/e", kEntryDirectory}, {"/t/d/e/f3", kEntryFifo},
                      {"/t/special", 150},         {"/t/other", 140}};
        FakeDir dir(fs, "/t");
        RemoveDirTree(dir, keep_top);
        // The listing of /t is d, f1, link, other, special. The log shows the non-directories
        // going first and the subdirectories after them, each group from last to first, with a
        // directory removed only after its contents. The link and the fifo go by rm, like files.
        std::vector<std::string> expected = {"rm /t/link", "rm /t/f1",     "rmdir /t/special",
                                             "rm /t/d/f2", "rm /t/d/e/f3", "rmdir /t/d/e",
                                             "rmdir /t/d"};
        // This call is made but fails, because /t/other is still inside, so /t remains for both
        // values of keep_top.
        if (!keep_top) expected.push_back("rmdir /t");
        EXPECT_EQ(fs.log, expected);
        // Kind 140 is neither a file nor a directory: it stays, and so does its parent.
        EXPECT_TRUE(fs.entries.count("/t/other"));
        EXPECT_TRUE(fs.entries.count("/t"));
    }
}

TEST(RemoveDirTreeTest, AnUnopenableSubdirectoryStaysWithItsParents) {
    FakeFs fs;
    fs.entries = {{"/", kEntryDirectory},
                  {"/t", kEntryDirectory},
                  {"/t/locked", kEntryDirectory},
                  {"/t/locked/f", kEntryFile},
                  {"/t/f", kEntryFile}};
    fs.unopenable.insert("/t/locked");
    FakeDir dir(fs, "/t");
    RemoveDirTree(dir, false);
    // The locked directory gets no rmdir of its own. The one for /t is tried and fails, since /t
    // still holds it.
    EXPECT_EQ(fs.log, (std::vector<std::string>{"rm /t/f", "rmdir /t"}));
    EXPECT_TRUE(fs.entries.count("/t/locked/f"));
    EXPECT_TRUE(fs.entries.count("/t"));
}

// A source that counts its reads and hands out at most `piece` bytes per call.
class CountingSource : public i_file {
public:
    CountingSource(std::string data, uint64_t piece) : data_(std::move(data)), piece_(piece) {}
    // Reaching the end of the data is no error: the call just delivers fewer bytes than asked,
    // down to 0. With an error already set, nothing is read or counted.
    void Read(void* buffer, uint64_t count, uint64_t& read) override {
        read = 0;
        if (error.Failed()) return;
        reads.push_back(count);
        if (fail_at_read == reads.size()) {
            error = Fail(kFileErrorRead);
            return;
        }
        read = std::min({count, piece_, data_.size() - at_});
        std::memcpy(buffer, data_.data() + at_, read);
        at_ += read;
    }
    // Holds the sizes asked for, not the sizes delivered.
    std::vector<uint64_t> reads;
    // Counted from 1. The default 0 never matches, because the current read is already in the list
    // when the two are compared.
    size_t fail_at_read = 0;

private:
    std::string data_;
    uint64_t piece_;
    size_t at_ = 0;
};

class Sink : public o_file {
public:
    explicit Sink(size_t capacity = SIZE_MAX) : capacity_(capacity) {}
    // Takes what still fits and reports it in written, without setting an error itself. As bytes
    // never grows beyond the capacity, the subtraction cannot wrap.
    void Write(const void* buffer, uint64_t count, uint64_t& written) override {
        written = std::min<uint64_t>(count, capacity_ - bytes.size());
        bytes.append(static_cast<const char*>(buffer), written);
        ++writes;
    }
    std::string bytes;
    int writes = 0;

private:
    size_t capacity_;
};

TEST(SimpleCopyFileTest, CopiesInChunksUntilAShortRead) {
    std::string data(150000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31);
    CountingSource source(data, SIZE_MAX);
    Sink target;
    uint64_t copied = 0;
    EXPECT_FALSE(SimpleCopyFile(&source, &target, copied, 65536).Failed());
    EXPECT_EQ(copied, 150000u);
    EXPECT_EQ(target.bytes, data);
    // The reads deliver 65536, 65536 and 18928 bytes. The third is short and ends the copy, so
    // there is no fourth read to find the end.
    EXPECT_EQ(source.reads.size(), 3u);
    EXPECT_EQ(target.writes, 3);

    // A short read ends the copy as the end of the source.
    CountingSource trickle("abcdefgh", 3);
    Sink out;
    // The first read asks for 4 bytes and gets 3, so the copy ends there with success although
    // "defgh" is still unread.
    EXPECT_FALSE(SimpleCopyFile(&trickle, &out, copied, 4).Failed());
    EXPECT_EQ(out.bytes, "abc");
    EXPECT_EQ(copied, 3u);
}

TEST(SimpleCopyFileTest, EmptyAndZeroChunkCopiesSucceedWithNothing) {
    CountingSource empty("", SIZE_MAX);
    Sink target;
    // Starts at a wrong value to show that the count is reset even when nothing is copied.
    uint64_t copied = 9;
    EXPECT_FALSE(SimpleCopyFile(&empty, &target, copied, 65536).Failed());
    EXPECT_EQ(copied, 0u);
    CountingSource some("abc", SIZE_MAX);
    // A chunk size of 0 ends at once with success instead of looping on empty reads.
    EXPECT_FALSE(SimpleCopyFile(&some, &target, 0).Failed());
    EXPECT_EQ(target.bytes, "");
}

TEST(SimpleCopyFileTest, NullEndsAndFailuresAreReported) {
    Sink target;
    CountingSource source("abcdef", SIZE_MAX);
    uint64_t copied = 5;
    // A null source is reported as a read error and a null target, below, as a write error. The
    // count is reset before the error is returned.
    EXPECT_TRUE(ErrorIs(SimpleCopyFile(nullptr, &target, copied, 10),
                        {kFileErrorRead, 2257, "core/file/utils", "SimpleCopyFile", 133}));
    EXPECT_EQ(copied, 0u);
    EXPECT_TRUE(ErrorIs(SimpleCopyFile(&source, nullptr, 10),
                        {kFileErrorWrite, 2302, "core/file/utils", "SimpleCopyFile", 135}));

    // A target that takes less: the full disk, and that chunk is not counted.
    CountingSource big(std::string(10, 'x'), SIZE_MAX);
    // With room for 6 bytes, the first chunk of 4 fits and only 2 bytes of the second do. The
    // count stays at 4, although the sink holds 6 bytes.
    Sink small(6);
    EXPECT_TRUE(ErrorIs(SimpleCopyFile(&big, &small, copied, 4),
                        {kFileErrorDiskFull, 2221, "core/include/file/file", "Write", 41}));
    EXPECT_EQ(copied, 4u);
    EXPECT_FALSE(small.error.Failed()) << "the error was taken from the target";

    CountingSource failing(std::string(10, 'x'), SIZE_MAX);
    // The first read gives 4 bytes that are written and counted, and the second one fails.
    failing.fail_at_read = 2;
    Sink out;
    EXPECT_EQ(SimpleCopyFile(&failing, &out, copied, 4).GetCode(), kFileErrorRead);
    EXPECT_EQ(copied, 4u);
    EXPECT_FALSE(failing.error.Failed());
}

// A directory whose files answer the flags request, for GetFileFlags.
class FlagsDir : public FakeDir {
public:
    using FakeDir::FakeDir;
    ri_file* OpenI(const char16_t* name, bool custom_locking) override {
        // GetFileFlags is expected to open the file with custom locking.
        EXPECT_TRUE(custom_locking);
        if (Narrow(name) == "missing") {
            error = Fail(kFileErrorNotFound);
            return nullptr;
        }
        class FlagsFile : public ri_file {
        public:
            explicit FlagsFile(bool refuse) : refuse_(refuse) {}
            void Read(void*, uint64_t, uint64_t& read) override { read = 0; }
            uint64_t Seek(int64_t) override { return 0; }
            uint64_t Skip(int64_t) override { return 0; }
            uint64_t SeekEnd(int64_t) override { return 0; }
            // A refused or unknown request goes to the base class, whose answer makes GetFileFlags
            // report that it is not supported.
            uint32_t IOCTL(IoctlRequest* request) override {
                if (refuse_ || request->code != kIoctlGetFileFlags)
                    return file_object::IOCTL(request);
                // The request code tells the real type of the request, so the cast comes only
                // after the check above.
                static_cast<FileFlagsRequest*>(request)->flags = 0x80010;
                return 0;
            }

        private:
            bool refuse_;
        };
        return new FlagsFile(Narrow(name) == "plain");
    }
};

TEST(GetFileFlagsTest, AsksTheFileAndReportsItsError) {
    FakeFs fs;
    FlagsDir dir(fs, "/");
    uint32_t flags = 7;
    EXPECT_FALSE(GetFileFlags(dir, u"flagged", flags).Failed());
    EXPECT_EQ(flags, 0x80010u);
    EXPECT_EQ(GetFileFlags(dir, u"plain", flags).GetCode(), kFileErrorNotSupported);
    // Here the file was opened but refused the request, and the output is set to 0. When the open
    // itself fails, as below, the output keeps its old value.
    EXPECT_EQ(flags, 0u);
    flags = 7;
    EXPECT_EQ(GetFileFlags(dir, u"missing", flags).GetCode(), kFileErrorNotFound);
    EXPECT_EQ(flags, 7u);
    EXPECT_FALSE(dir.error.Failed()) << "the error was taken from the directory";
}

}  // namespace
