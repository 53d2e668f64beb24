/*
 * Checks the answers that the directory and iterator interfaces give when a class overrides little
 * more than it must. StubDir and StubIterator supply that minimum, so a call on them lands in a
 * default, and a qualified call such as d.o_dir::IOCTL picks the default of one particular base.
 * Failures are read from the directory's `error` member and compared by code, message number,
 * file, function and line. The expected lines are part of the contract here: if a default records
 * another site, its row must change with it.
 */
#include "core/include/file/dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/error_expect.h"
#include "tests/support/stub_dir.h"

namespace {

using test_support::ErrorIs;

constexpr char kHeader[] = "core/include/file/dir";

// The flag decides whether Clone hands out a new object, which the caller must delete, or nullptr,
// which plays the part of a failed allocation. A clone is itself clonable.
class StubIdentifier : public file_identifier {
public:
    explicit StubIdentifier(bool clonable) : clonable_(clonable) {}
    file_identifier* Clone() override { return clonable_ ? new StubIdentifier(true) : nullptr; }

private:
    bool clonable_;
};

// The size 42 and the name "entry" serve as markers: IteratorDefaults expects them back from
// GetAllocatedSize and Reserved6, which shows that those two answer from GetSize and GetName.
class StubIterator : public i_dir::iterator {
public:
    void Next() override {}
    file_identifier* GetIdentifier() override { return nullptr; }
    const char16_t* GetName() override { return u"entry"; }
    uint64_t GetSize() override { return 42; }
    uint32_t GetKind() override { return kEntryFile; }
};

// A directory with only the operations that have no default; OpenDir (".") answers with a new
// stub unless `refuse_dot` is set, in which case it fails.
class StubDir : public test_support::StubRioDir {
public:
    rio_dir* OpenDir(const char16_t* name) override {
        // The name is recorded before the refusal is checked, so a refused attempt shows up in
        // `opened` as well.
        opened.push_back(name);
        if (refuse_dot) {
            error = MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE("stub", "OpenDir", 1));
            return nullptr;
        }
        // The new stub belongs to the caller. It starts with an empty `opened` list and does not
        // inherit `refuse_dot`.
        return new StubDir();
    }

    std::vector<std::u16string> opened;
    bool refuse_dot = false;
};

// Its code and site differ from those of the rows in the table below, so an earlier error that
// survived a call would be noticed.
Common::Error Earlier() {
    return MakeFileError(kFileErrorRead, COMMON_ERROR_SITE("test", "Earlier", 9));
}

TEST(DirInterfaceTest, NotSupportedDefaultsAlwaysReplaceTheError) {
    struct Case {
        const char* file;
        const char* function;
        int32_t line;
        // A plain function pointer, so the lambdas in the table must capture nothing. They can
        // still name `r` because it is static.
        void (*call)(StubDir&);
    };
    IoctlRequest request{MakeIoctlCode('N', 'O', 'N', 'E')};
    static IoctlRequest* const r = &request;
    const Case cases[] = {
        {kHeader, "OpenSpecialDir", 172,
         [](StubDir& d) { EXPECT_EQ(d.i_dir::OpenSpecialDir(143), nullptr); }},
        {kHeader, "OpenSpecialDir", 270,
         [](StubDir& d) { EXPECT_EQ(d.si_dir::OpenSpecialDir(143), nullptr); }},
        {kHeader, "OpenSpecialDir", 284,
         [](StubDir& d) { EXPECT_EQ(d.ri_dir::OpenSpecialDir(143), nullptr); }},
        {kHeader, "OpenSpecialDir", 328,
         [](StubDir& d) { EXPECT_EQ(d.OpenSpecialDir(149), nullptr); }},
        {kHeader, "IOCTL", 188, [](StubDir& d) { EXPECT_EQ(d.IOCTL(r), 0u); }},
        {kHeader, "IOCTL", 188, [](StubDir& d) { EXPECT_EQ(d.i_dir::IOCTL(r), 0u); }},
        {kHeader, "IOCTL", 238, [](StubDir& d) { EXPECT_EQ(d.o_dir::IOCTL(r), 0u); }},
        {kHeader, "EnableNotification", 190, [](StubDir& d) { d.EnableNotification(nullptr); }},
        {kHeader, "CreateHardLink", 212, [](StubDir& d) { d.CreateHardLink(u"a", u"b"); }},
        {kHeader, "CreateSymLink", 217, [](StubDir& d) { d.CreateSymLink(u"a", u"b"); }},
        {kHeader, "SetAccessRights", 223,
         [](StubDir& d) {
             const AccessRights ar{0, 0644};
             d.SetAccessRights(u"a", &ar);
         }},
        {kHeader, "SetDOSAttributes", 226, [](StubDir& d) { d.SetDOSAttributes(u"a", 1); }},
        {kHeader, "SetUnixPermissions", 229, [](StubDir& d) { d.SetUnixPermissions(u"a", 0600); }},
        {kHeader, "SetUnixOwner", 232, [](StubDir& d) { d.SetUnixOwner(u"a", 0, 0); }},
        {kHeader, "CreateDeviceNode", 237,
         [](StubDir& d) { d.CreateDeviceNode(u"a", kEntryFifo, 0600, 0, 0); }},
        {"core/file/dir", "GetDriveSize", 27,
         [](StubDir& d) {
             // The values start away from zero, so a default that left its output parameters alone
             // would give a sum of 6.
             uint64_t a = 1, b = 2, c = 3;
             d.GetDriveSize(a, b, c);
             EXPECT_EQ(a + b + c, 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.line));
        // The expected error is the same in both rounds: these defaults overwrite a pending error
        // instead of keeping the first one. A new StubDir for each round keeps the errors of one
        // call out of the next.
        for (bool with_earlier : {false, true}) {
            StubDir dir;
            if (with_earlier) dir.error = Earlier();
            c.call(dir);
            EXPECT_TRUE(
                ErrorIs(dir.error, {kFileErrorNotSupported, 2275, c.file, c.function, c.line}));
        }
    }
}

TEST(DirInterfaceTest, VolumeLabelIsEmptiedOnlyWhenThereIsRoom) {
    StubDir dir;
    char16_t label[2] = {u'x', u'y'};
    // With room for 0 characters not even the terminator may be written, so the 'x' has to
    // survive. The call reports its error all the same.
    dir.GetVolumeLabel(label, 0);
    EXPECT_EQ(label[0], u'x');
    EXPECT_TRUE(
        ErrorIs(dir.error, {kFileErrorNotSupported, 2275, "core/file/dir", "GetVolumeLabel", 35}));
    (void)dir.TakeError();
    // The previous error has been taken, so the failure checked below stems from this call. With
    // room for 2 just the terminator is stored, and label[1] keeps its 'y'.
    dir.GetVolumeLabel(label, 2);
    EXPECT_EQ(label[0], 0);
    EXPECT_EQ(label[1], u'y');
    EXPECT_TRUE(dir.error.Failed());
}

TEST(DirInterfaceTest, FixedAnswersOfTheDirectoryDefaults) {
    StubDir dir;
    EXPECT_EQ(dir.GetCapabilities(), 0x89u);
    EXPECT_EQ(dir.GetSeparator(), u'\\');
    EXPECT_TRUE(dir.IsSeparator(u'\\'));
    // The forward slash is accepted too, although GetSeparator names the backslash.
    EXPECT_TRUE(dir.IsSeparator(u'/'));
    EXPECT_FALSE(dir.IsSeparator(u':'));
    EXPECT_FALSE(dir.IsCaseSensitive());
    EXPECT_EQ(dir.GetPath(), nullptr);
    EXPECT_EQ(dir.i_dir::OpenWritableDir(), nullptr);
    dir.RearmNotification();
    EXPECT_EQ(dir.Reserved26(), 0u);
    EXPECT_EQ(dir.Reserved27(), (std::pair<uint64_t, uint64_t>(0, 0)));
    EXPECT_EQ(dir.Reserved28(), 0u);
    // The calls above leave no error behind, even where they return nullptr or 0. A caller can't
    // tell from `error` that i_dir::OpenWritableDir gave nothing.
    EXPECT_FALSE(dir.error.Failed());
}

TEST(DirInterfaceTest, WritableDirIsTheSameDirectoryOpenedAgain) {
    StubDir dir;
    std::unique_ptr<rio_dir> writable(dir.OpenWritableDir());
    EXPECT_NE(writable, nullptr);
    // The default opens "." on the directory itself, so the result is a separate object that the
    // caller owns.
    EXPECT_EQ(dir.opened, std::vector<std::u16string>{u"."});
}

TEST(DirInterfaceTest, ResolveSymLinksLeavesTheEntryWhereItIs) {
    {  // no identifier: a new object for the directory only
        StubDir dir;
        // Both halves of the result pass to the caller, who deletes whichever is not null.
        auto [d, id] = dir.ResolveSymLinks(nullptr);
        EXPECT_NE(d, nullptr);
        EXPECT_EQ(id, nullptr);
        EXPECT_EQ(dir.opened, std::vector<std::u16string>{u"."});
        delete d;
    }
    {  // a clone of the identifier
        StubDir dir;
        StubIdentifier given(true);
        auto [d, id] = dir.ResolveSymLinks(&given);
        EXPECT_NE(d, nullptr);
        EXPECT_NE(id, nullptr);
        // It must be a distinct object: the caller deletes the result, while `given` lives on the
        // stack.
        EXPECT_NE(id, &given);
        EXPECT_FALSE(dir.error.Failed());
        delete d;
        delete id;
    }
    {  // a clone that fails gives nothing and the memory error
        StubDir dir;
        StubIdentifier given(false);
        // The result is all or nothing: without a clone the caller gets no directory either and
        // has nothing to delete.
        auto [d, id] = dir.ResolveSymLinks(&given);
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(id, nullptr);
        EXPECT_TRUE(
            ErrorIs(dir.error, {kFileErrorNoMemory, 2252, "core/file/dir", "ResolveSymLinks", 49}));
    }
    {  // "." refused: the directory's error stands and no clone is made
        StubDir dir;
        dir.refuse_dot = true;
        // This identifier could be cloned, so the null results below can come only from the
        // refused ".".
        StubIdentifier given(true);
        auto [d, id] = dir.ResolveSymLinks(&given);
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(id, nullptr);
        EXPECT_EQ(dir.error.GetCode(), kFileErrorOpen);
    }
}

TEST(DirInterfaceTest, IteratorDefaults) {
    StubIterator it;
    EXPECT_EQ(it.Reserved5(), nullptr);
    EXPECT_EQ(std::u16string(it.Reserved6()), u"entry");
    EXPECT_EQ(it.Reserved7(), nullptr);
    EXPECT_EQ(it.GetAllocatedSize(), 42u);
    EXPECT_EQ(it.GetModificationTime(), 0);
    EXPECT_EQ(it.GetChangeTime(), 0);
    EXPECT_EQ(it.GetCreationTime(), 0);
    EXPECT_EQ(it.GetAccessTime(), 0);
    // Attributes, mode, uid and gid answer with all bits set instead of 0, since 0 would be a real
    // value, such as the uid of root.
    EXPECT_EQ(it.GetDOSAttributes(), 0xFFFFFFFFu);
    EXPECT_EQ(it.GetUnixMode(), 0xFFFFFFFFu);
    EXPECT_FALSE(it.IsHidden());
    EXPECT_EQ(it.GetUid(), 0xFFFFFFFFu);
    EXPECT_EQ(it.GetGid(), 0xFFFFFFFFu);
    EXPECT_EQ(it.Reserved20(), 0u);
    EXPECT_EQ(it.GetLinkCount(), 1u);
    EXPECT_EQ(it.GetDeviceMajor(), 0u);
    EXPECT_EQ(it.GetDeviceMinor(), 0u);
    EXPECT_EQ(it.Reserved24(), 1u);
    EXPECT_EQ(it.GetInode(), 0u);
    EXPECT_EQ(it.GetSymLinkTarget(), nullptr);
}

}  // namespace
