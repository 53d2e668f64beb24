/*
 * Checks the zip reader against archives built in memory, both intact and deliberately damaged.
 * BuildZip produces the bytes and reports through ZipLayout where each record landed; a test
 * patches fields at those offsets and opens the result. Failures surface in three places: through
 * the error argument when the archive itself is refused, on the directory handle when a lookup
 * fails, and on the member handle when its local header or data is bad. Expected errors name a
 * function and line, which tells apart checks that share a code. The closing fixture embeds
 * archives in ELF files and infers from the member found which route opened them.
 */
#include "core/file/zipfile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/common/byte_order.h"
#include "core/file/zipfile_detail.h"
#include "tests/support/elf_carrier.h"
#include "tests/support/error_expect.h"
#include "tests/support/faulty_file.h"
#include "tests/support/memory_zip.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildZip;
using test_support::ErrorIs;
using test_support::Put16;
using test_support::Put32;
using test_support::ZipLayout;
using test_support::ZipMember;

constexpr char kZip[] = "core/file/zipfile";

using test_support::MemoryFileWith;

using test_support::OpenZipBytes;

// The result is held in a unique_ptr so that an archive which opens unexpectedly is released and
// merely fails the expectation. With no directory to ask, the error has to come back through the
// argument.
Common::Error OpenError(const std::string& bytes) {
    Common::Error error;
    std::unique_ptr<si_dir> dir(OpenZipFile(MemoryFileWith(bytes), &error));
    EXPECT_EQ(dir, nullptr);
    return error;
}

// Reads the member to its end in small pieces; the member's error stays on it.
std::string ReadAll(si_file& file, uint64_t chunk = 7) {
    return test_support::ReadToEnd(file, chunk);
}

// The member's contents, or "<code>" when opening or reading it failed.
std::string Member(si_dir& dir, const char16_t* name) {
    std::unique_ptr<si_file> file(dir.OpenI(name, false));
    if (!file) return "<no member>";
    std::string data = ReadAll(*file);
    if (file->error.Failed()) return "<" + std::to_string(file->error.GetCode()) + ">";
    return data;
}

// 345 bytes, so the default pieces of 7 take 49 full reads and one of 2. The long run of one
// letter deflates well, which keeps the compressed and plain sizes clearly different.
const std::string kText = "The quick brown fox jumps over the lazy dog. " + std::string(300, 'z');

// The order matters: tests use index 0 for the stored member and 1 for the deflated one, and
// expect "empty" to be the last record. Adding or moving an entry also changes the counts of 4
// that the damaged end records are built around.
std::vector<ZipMember> SampleMembers() {
    return {{"stored.txt", "plain bytes", 0},
            {"en_GB/resource.xml", kText, 8},
            {"bg/", "", 0},
            {"empty", "", 0}};
}

TEST(ZipFileTest, PlainZipFoundAtItsEnd) {
    // With the 15-byte comment the end record starts 37 bytes before the end of the file instead
    // of 22, so it has to be searched for.
    for (const std::string& comment : {std::string(), std::string("archive comment")}) {
        auto dir = OpenZipBytes(BuildZip(SampleMembers(), comment));
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(Member(*dir, u"stored.txt"), "plain bytes");
        EXPECT_EQ(Member(*dir, u"en_GB/resource.xml"), kText);
        EXPECT_EQ(Member(*dir, u"empty"), "");
        // A name with a trailing slash opens like any other member, here with no contents.
        EXPECT_EQ(Member(*dir, u"bg/"), "");
    }
}

TEST(ZipFileTest, TheReasonOfASuccessfulOpenIsTheEmptyError) {
    // The error must hold a failure first; otherwise the last check would pass even if a
    // successful open left the argument untouched.
    Common::Error reason = OpenError(std::string());
    ASSERT_TRUE(reason.Failed());
    std::unique_ptr<si_dir> dir(OpenZipFile(MemoryFileWith(BuildZip(SampleMembers())), &reason));
    ASSERT_NE(dir, nullptr);
    EXPECT_FALSE(reason.Failed());
}

TEST(ZipFileTest, ZipBehindOtherBytesReadsLikeAPlainOne) {
    // Offsets inside the archive count from its own first byte, so the reader has to work out the
    // 5000 bytes of shift and add them to every stored offset.
    const std::string prefix(5000, '\x7f');
    auto dir = OpenZipBytes(prefix + BuildZip(SampleMembers()));
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(Member(*dir, u"stored.txt"), "plain bytes");
    EXPECT_EQ(Member(*dir, u"en_GB/resource.xml"), kText);
}

TEST(ZipFileTest, SmallOrSignaturelessFilesAreRefused) {
    const std::string zip = BuildZip({{"a", "b", 0}});
    for (const std::string& bytes :
         {std::string(), std::string(23, 'x'), std::string(5000, 'x'), std::string(40, '\0')}) {
        SCOPED_TRACE(bytes.size());
        EXPECT_TRUE(
            ErrorIs(OpenError(bytes), {kFileErrorCorrupted, 2216, kZip, "SearchCentralDir", 470}));
    }
    // The end record beyond the searched span (the last 65535 bytes) is not found.
    EXPECT_TRUE(ErrorIs(OpenError(zip + std::string(70000, ' ')),
                        {kFileErrorCorrupted, 2216, kZip, "SearchCentralDir", 470}));
    // The 22-byte end record now starts 65022 bytes before the end, inside the 65535 searched,
    // while 70000 spaces push it outside. The spaces are not declared as a comment, so undeclared
    // trailing bytes are tolerated.
    EXPECT_NE(OpenZipBytes(zip + std::string(65000, ' ')), nullptr);
}

TEST(ZipFileTest, EndRecordsThatCannotBeReadAreRefused) {
    ZipLayout where;
    // The layout gives absolute offsets into this intact copy. Each case patches a fresh copy, so
    // the damage never adds up.
    const std::string zip = BuildZip(SampleMembers(), "", &where);
    struct Case {
        const char* what;
        size_t field;
        uint32_t value;
        bool wide;
    };
    // The fields are offsets within the end record: 8 is the entry count for this disk, 10 the
    // total, 12 the directory's size and 16 its offset. A count of 3 is wrong because the total
    // still says 4.
    const Case cases[] = {
        {"disk number", 4, 1, false},
        {"directory disk", 6, 1, false},
        {"entries on this disk", 8, 3, false},
        {"no entries", 8, 0, false},
        {"directory past the end record", 12, 1000, true},
        {"offset past the end record", 16, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = zip;
        if (c.wide) {
            Put32(bytes, where.end_record + c.field, c.value);
        } else {
            Put16(bytes, where.end_record + c.field, static_cast<uint16_t>(c.value));
            // Zero goes into the total as well. With 0 against 4 the record would be refused for
            // the disagreement, and the empty directory would not be what is tested.
            if (c.value == 0) Put16(bytes, where.end_record + 10, 0);
        }
        EXPECT_TRUE(
            ErrorIs(OpenError(bytes), {kFileErrorCorrupted, 2216, kZip, "zip_file_impl", 244}));
    }
}

TEST(ZipFileTest, CentralRecordsThatOverrunTheDirectoryAreRefused) {
    ZipLayout where;
    const std::string zip = BuildZip(SampleMembers(), "", &where);
    struct Case {
        const char* what;
        size_t field;
        uint16_t value;
    };
    // These are the three variable lengths that follow a central record's fixed 46 bytes. The
    // reader adds them up to find the next record, so an inflated one carries it past the
    // directory.
    const Case cases[] = {
        {"name length", 28, 60000}, {"extra length", 30, 60000}, {"comment length", 32, 60000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = zip;
        // The last record is the one damaged, so the overrun is met only after the earlier records
        // were walked successfully.
        Put16(bytes, where.central_records.back() + c.field, c.value);
        EXPECT_TRUE(
            ErrorIs(OpenError(bytes), {kFileErrorCorrupted, 2216, kZip, "zip_file_impl", 264}));
    }
    // More entries than records in the directory bytes.
    std::string bytes = zip;
    // Both counts change together to get past the end record's own check. The directory's bytes
    // run out after four records, so the fifth has nothing to be read from.
    Put16(bytes, where.end_record + 8, 9);
    Put16(bytes, where.end_record + 10, 9);
    EXPECT_TRUE(ErrorIs(OpenError(bytes), {kFileErrorCorrupted, 2216, kZip, "zip_file_impl", 264}));
}

// `count` empty stored members "m0", "m1", ... as a writer without zip64 leaves them: every
// record is there, but the end record's counts keep only the low 16 bits. The shared writer
// refuses that, so two halves are built and joined.
std::string ArchiveWithWrappedCount(uint32_t count) {
    std::vector<ZipMember> halves[2];
    // For 100000 members each half gets 50000, which fits a 16-bit count. Names keep the running
    // index, so they stay unique across the join.
    for (uint32_t i = 0; i < count; ++i)
        halves[i < count / 2 ? 0 : 1].emplace_back("m" + std::to_string(i), "", 0);
    ZipLayout first, second;
    const std::string a = BuildZip(halves[0], "", &first);
    const std::string b = BuildZip(halves[1], "", &second);
    // Only the records of the second directory are taken, without its end record; the joined
    // archive gets a single end record, made from the first half's.
    std::string central_b =
        b.substr(second.central_directory, second.end_record - second.central_directory);
    for (size_t at : second.central_records) {
        // The layout's positions are relative to the whole second archive, so its directory start
        // is subtracted to index into central_b. At 42 within a central record lies the offset of
        // the member's local header.
        const size_t field = at - second.central_directory + 42;
        // In the joined file the second half's local headers come after all of the first half's,
        // so each offset grows by the length of that part, which is where the first directory
        // began.
        Put32(central_b, field,
              Common::LoadLe32(central_b.data() + field) +
                  static_cast<uint32_t>(first.central_directory));
    }
    const std::string locals =
        a.substr(0, first.central_directory) + b.substr(0, second.central_directory);
    const std::string central =
        a.substr(first.central_directory, first.end_record - first.central_directory) + central_b;
    std::string end = a.substr(first.end_record);
    // The cast keeps the low 16 bits: 100000 becomes 100000 - 65536 = 34464. Both counts wrap
    // alike, so they agree with each other and only the directory's size gives the loss away.
    Put16(end, 8, static_cast<uint16_t>(count));
    Put16(end, 10, static_cast<uint16_t>(count));
    // Size and offset are 32-bit fields and hold the true values, so the directory is located
    // correctly despite the wrapped count.
    Put32(end, 12, static_cast<uint32_t>(central.size()));
    Put32(end, 16, static_cast<uint32_t>(locals.size()));
    return locals + central + end;
}

TEST(ZipFileTest, RecordsThatEndBeforeTheDirectoryDoesAreRefused) {
    ZipLayout where;
    const std::string zip = BuildZip(SampleMembers(), "", &where);
    std::string fewer = zip;
    // Three of the four records are counted, in both fields, so the end record is consistent in
    // itself and the fourth record is left over.
    Put16(fewer, where.end_record + 8, 3);
    Put16(fewer, where.end_record + 10, 3);
    std::string gap = zip;
    // The zero bytes are as long as one central record without a name, and they push the end
    // record back by 46.
    gap.insert(where.end_record, 46, '\0');
    // The layout was taken before the insertion, hence the extra 46 in both places. Enlarging the
    // size makes the directory reach the moved end record again, leaving the bytes after the last
    // record as the sole fault.
    Put32(gap, where.end_record + 46 + 12,
          static_cast<uint32_t>(where.end_record + 46 - where.central_directory));
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"one record not counted", fewer},
        {"bytes after the last record", gap},
        // 100000 members: the count wrapped to 34464 would hide the other 65536.
        {"count wrapped", ArchiveWithWrappedCount(100000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(
            ErrorIs(OpenError(c.bytes), {kFileErrorCorrupted, 2216, kZip, "zip_file_impl", 264}));
    }
}

TEST(ZipFileTest, TheLargestArchiveWithoutZip64ListsEveryMember) {
    std::vector<ZipMember> members;
    // 65535 is the highest value the 16-bit count can hold, and here it has to be taken as a real
    // count.
    for (uint32_t i = 0; i < 65535; ++i) members.emplace_back("m" + std::to_string(i), "", 0);
    auto dir = OpenZipBytes(BuildZip(members));
    ASSERT_NE(dir, nullptr);
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
    ASSERT_NE(it, nullptr);
    uint32_t listed = 0;
    // An iterator starts on the first record and reports the end as an error on itself, so the
    // loop body runs once per record.
    for (; !it->error.Failed(); it->Next()) ++listed;
    EXPECT_EQ(listed, 65535u);
    EXPECT_EQ(Member(*dir, u"m65534"), "");
    EXPECT_FALSE(dir->error.Failed());
}

TEST(ZipFileTest, ReadFailuresCarryTheFilesErrorAndLeaveTheFileUsable) {
    ZipLayout where;
    const std::string zip = BuildZip(SampleMembers(), "", &where);
    // Reads while opening: the ELF header, the search window, the end record, the directory.
    struct Case {
        int read;
        int32_t line;
        const char* function;
    };
    // Read 1 is missing here because its failure does not stop the open; it has its own block
    // below.
    const Case cases[] = {
        {2, 458, "SearchCentralDir"}, {3, 235, "zip_file_impl"}, {4, 258, "zip_file_impl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        auto* file = new test_support::FaultyFile(zip);
        // Reads are counted from the start of the open, so these numbers depend on the reader's
        // order of reads. An added or merged read there shifts them.
        file->FailRead(c.read);
        Common::Error error;
        EXPECT_EQ(OpenZipFile(file, &error), nullptr);
        EXPECT_TRUE(ErrorIs(error, {kFileErrorRead, 2257, kZip, c.function, c.line}));
        // The error is a chain: the reader's own entry is at the head and the file's original
        // failure behind it, so the cause is not lost.
        ASSERT_NE(error.GetHead()->next, nullptr);
        EXPECT_EQ(error.GetHead()->next->code, kFileErrorRead);
    }
    {  // a failed ELF header read only ends the section route
        auto* file = new test_support::FaultyFile(zip);
        file->FailRead(1);
        // The ELF header is just a probe. When it can't be read, the file is treated as one
        // without a section and searched from its end.
        std::unique_ptr<si_dir> dir(OpenZipFile(file));
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(Member(*dir, u"stored.txt"), "plain bytes");
    }
    {  // a member's local header, then its data: other members still read
        auto* file = new test_support::FaultyFile(zip);
        std::unique_ptr<si_dir> dir(OpenZipFile(file));
        ASSERT_NE(dir, nullptr);
        // The fault is set after the archive is open, because local headers are first read when a
        // member is opened. OpenI still returns a handle, and that handle carries the error.
        file->FailReadsAt(where.local_headers[0], 1);
        std::unique_ptr<si_file> member(dir->OpenI(u"stored.txt", false));
        ASSERT_NE(member, nullptr);
        EXPECT_TRUE(ErrorIs(member->error, {kFileErrorRead, 2257, kZip, "ReadLocalHeader", 205}));
        EXPECT_EQ(member->error.GetHead()->next->code, kFileErrorRead);
        // The failure must not stay on the shared file, or the next member would find it already
        // in error.
        EXPECT_FALSE(file->error.Failed());
        EXPECT_EQ(Member(*dir, u"en_GB/resource.xml"), kText);

        // Here the local header reads well and the fault sits on the first data byte, so opening
        // succeeds and the error appears during Read.
        file->FailReadsAt(where.data[0], 1);
        member.reset(dir->OpenI(u"stored.txt", false));
        EXPECT_FALSE(member->error.Failed());
        ReadAll(*member);
        EXPECT_TRUE(ErrorIs(member->error, {kFileErrorRead, 2257, kZip, "Read", 129}));
        file->FailReadsAt(where.data[1], 1);
        member.reset(dir->OpenI(u"en_GB/resource.xml", false));
        ReadAll(*member);
        // Stored and deflated data are read by different branches of Read, which is why the
        // expected lines differ, 129 and 104.
        EXPECT_TRUE(ErrorIs(member->error, {kFileErrorRead, 2257, kZip, "Read", 104}));
        EXPECT_FALSE(file->error.Failed());
    }
}

TEST(ZipFileTest, NamesMatchWithoutCaseAndWithEitherSlash) {
    auto dir = OpenZipBytes(BuildZip(
        {{"en_GB/resource.xml", "gb", 8}, {"back\\slash", "bs", 0}, {"caf\xc3\xa9", "utf8", 0}}));
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(Member(*dir, u"EN_GB/Resource.xml"), "gb");
    EXPECT_EQ(Member(*dir, u"en_gb\\RESOURCE.XML"), "gb");
    EXPECT_EQ(Member(*dir, u"caf\u00c3\u00a9"), "utf8");  // one unit per stored byte
    // A backslash in the requested name counts as a slash, but stored names are not converted. A
    // stored backslash therefore can't be matched, even by the same spelling.
    EXPECT_EQ(Member(*dir, u"back\\slash"), "<no member>");
    // A lookup walks the records until a name matches, so a miss leaves the iterator's end-of-list
    // error on the directory instead of a not-found code.
    EXPECT_TRUE(ErrorIs(dir->error, {kFileErrorEndOfFile, 2226, kZip, "Next", 582}));
    // The whole name must match: neither a shortened nor a lengthened one may find the member.
    EXPECT_EQ(Member(*dir, u"en_GB/resource"), "<no member>");
    EXPECT_EQ(Member(*dir, u"en_GB/resource.xmlx"), "<no member>");
    // A successful lookup resets the directory's error.
    EXPECT_EQ(Member(*dir, u"en_gb/resource.xml"), "gb");
    EXPECT_FALSE(dir->error.Failed());
}

TEST(ZipFileTest, IteratorListsRecordsInStoredOrder) {
    auto dir = OpenZipBytes(BuildZip(SampleMembers()));
    ASSERT_NE(dir, nullptr);
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
    ASSERT_NE(it, nullptr);
    std::vector<std::u16string> names;
    for (; !it->error.Failed(); it->Next()) {
        names.push_back(it->GetName());
        // Even "bg/" is listed as a file; the trailing slash does not make it a directory.
        EXPECT_EQ(it->GetKind(), kEntryFile);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"stored.txt", u"en_GB/resource.xml", u"bg/",
                                                  u"empty"}));
    EXPECT_TRUE(ErrorIs(it->error, {kFileErrorEndOfFile, 2226, kZip, "Next", 582}));
    // Stepping past the end leaves the iterator on the last record, so GetName still has something
    // valid to return.
    it->Next();
    EXPECT_EQ(std::u16string(it->GetName()), u"empty");

    // Finding by name places the iterator on that record, and Next carries on from there in stored
    // order.
    it.reset(dir->GetIterator(u"en_gb/resource.xml"));
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->GetSize(), kText.size());
    // The allocated size is the compressed one. The name below comes back in its stored spelling,
    // not as it was asked for.
    EXPECT_EQ(it->GetAllocatedSize(), test_support::Deflate(kText).size());
    EXPECT_EQ(std::u16string(it->Reserved6()), u"en_GB/resource.xml");
    it->Next();
    EXPECT_EQ(std::u16string(it->GetName()), u"bg/");
}

TEST(ZipFileTest, IdentifiersReopenTheirRecords) {
    auto dir = OpenZipBytes(BuildZip(SampleMembers()));
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator(u"en_GB/resource.xml"));
    std::unique_ptr<file_identifier> id(it->GetIdentifier());
    std::unique_ptr<file_identifier> copy(id->Clone());
    it->Next();
    std::unique_ptr<file_identifier> other(it->GetIdentifier());
    EXPECT_EQ(dir->CompareIdentifiers(id.get(), copy.get()), 0);
    // The result only tells equal from different: 0 for the same record, 1 for another one.
    EXPECT_EQ(dir->CompareIdentifiers(id.get(), other.get()), 1);
    it.reset();  // identifiers outlive their iterator

    // Opening through the clone shows that it stands on its own, as the iterator it came from is
    // gone.
    std::unique_ptr<si_file> file(dir->OpenI(copy.get(), false));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(*file), kText);
    std::unique_ptr<i_dir::iterator> again(dir->GetIterator(id.get()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::u16string(again->GetName()), u"en_GB/resource.xml");
    again->Next();
    EXPECT_EQ(std::u16string(again->GetName()), u"bg/");

    // The cast picks the overload, since a bare nullptr would fit the name version too.
    EXPECT_EQ(dir->GetIterator(static_cast<file_identifier*>(nullptr)), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {kFileErrorNotFound, 2247, kZip, "GetIterator", 539}));
    EXPECT_EQ(dir->OpenI(static_cast<file_identifier*>(nullptr), false), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {kFileErrorOpen, 2251, kZip, "OpenI", 497}));
}

TEST(ZipFileTest, IteratorsAndIdentifiersOfAnotherArchiveAreRefused) {
    auto dir = OpenZipBytes(BuildZip(SampleMembers()));
    // Both archives have identical bytes, so a refusal can only come from checking which archive
    // the iterator or identifier belongs to.
    auto other = OpenZipBytes(BuildZip(SampleMembers()));
    std::unique_ptr<i_dir::iterator> it(other->GetIterator());
    std::unique_ptr<file_identifier> id(it->GetIdentifier());
    EXPECT_EQ(dir->OpenI(it.get(), false), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {kFileErrorOpen, 2251, kZip, "OpenI", 478}));
    EXPECT_EQ(dir->OpenI(id.get(), false), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {kFileErrorOpen, 2251, kZip, "OpenI", 497}));
    EXPECT_EQ(dir->GetIterator(id.get()), nullptr);
    // Same place as for a null identifier but with another code: a foreign one gives
    // kFileErrorOpen, a null one kFileErrorNotFound.
    EXPECT_TRUE(ErrorIs(dir->error, {kFileErrorOpen, 2251, kZip, "GetIterator", 539}));
    // Comparing looks at just the two identifiers, so even ones from another archive are accepted.
    EXPECT_EQ(dir->CompareIdentifiers(id.get(), id.get()), 0);

    // An iterator past its end cannot open anything.
    std::unique_ptr<i_dir::iterator> own(dir->GetIterator(u"empty"));
    // "empty" is the last record, so a single step is enough to pass the end.
    own->Next();
    EXPECT_EQ(dir->OpenI(own.get(), false), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {kFileErrorOpen, 2251, kZip, "OpenI", 478}));
}

TEST(ZipFileTest, DirectoryOperationsOfAnArchiveWithoutSubdirectories) {
    auto dir = OpenZipBytes(BuildZip(SampleMembers()));
    // The archive has a "bg/" entry, yet it can't be opened as a directory. The name, iterator and
    // identifier overloads each refuse at a line of their own.
    EXPECT_EQ(dir->OpenDir(u"bg"), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {kFileErrorNotSupported, 2275, kZip, "OpenDir", 285}));
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
    std::unique_ptr<file_identifier> id(it->GetIdentifier());
    EXPECT_EQ(dir->OpenDir(it.get()), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {kFileErrorNotSupported, 2275, kZip, "OpenDir", 291}));
    EXPECT_EQ(dir->OpenDir(id.get()), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {kFileErrorNotSupported, 2275, kZip, "OpenDir", 297}));
    EXPECT_EQ(dir->GetSelfIterator(), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {kFileErrorNotSupported, 2275, kZip, "GetSelfIterator", 545}));
    // This error names the directory interface as its source, not the zip reader.
    EXPECT_EQ(dir->OpenSpecialDir(149), nullptr);
    EXPECT_TRUE(ErrorIs(dir->error, {kFileErrorNotSupported, 2275, "core/include/file/dir",
                                     "OpenSpecialDir", 270}));

    // A second handle starts with the first one's error, which is then reset.
    std::unique_ptr<si_dir> second(dir->OpenDir(u"."));
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(dir->error.Failed());
    EXPECT_EQ(second->error.GetCode(), kFileErrorNotSupported);
    EXPECT_EQ(Member(*second, u"stored.txt"), "plain bytes");
    EXPECT_EQ(dir->CompareDir(dir.get()), 0);
    // Another handle on the same archive is told apart from the same handle, which gives 0.
    EXPECT_EQ(dir->CompareDir(second.get()), 2);

    const char16_t* path = u"en_GB/resource.xml";
    // OpenParentDir takes the pointer by reference and could move it past the directory part.
    // Names here are flat, so it must stay put and the full path remains the name to open in the
    // result.
    const char16_t* const before = path;
    std::unique_ptr<si_dir> parent(dir->OpenParentDir(path));
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(path, before);
    EXPECT_EQ(Member(*parent, path), kText);

    EXPECT_EQ(dir->GetCapabilities(), 0x89u);
    EXPECT_TRUE(dir->IsSeparator(u'\\'));
    EXPECT_EQ(dir->GetPath(), nullptr);
    EXPECT_EQ(dir->OpenWritableDir(), nullptr);
}

TEST(ZipFileTest, MembersKeepTheArchiveAlive) {
    auto dir = OpenZipBytes(BuildZip(SampleMembers()));
    std::unique_ptr<si_file> file(dir->OpenI(u"en_GB/resource.xml", true));
    // The directory handle goes before anything is read, so the member must itself keep alive what
    // it shares with the archive.
    dir.reset();
    EXPECT_EQ(file->Size(), kText.size());
    EXPECT_EQ(ReadAll(*file, 100), kText);
    EXPECT_FALSE(file->error.Failed());
}

TEST(ZipFileTest, AMemberIsReadOnceFromTheFront) {
    auto dir = OpenZipBytes(BuildZip(SampleMembers()));
    std::unique_ptr<si_file> file(dir->OpenI(u"stored.txt", false));
    char buffer[4];
    uint64_t n = 0;
    file->Read(buffer, 4, n);
    EXPECT_EQ(n, 4u);
    file->Rewind();
    EXPECT_TRUE(ErrorIs(file->error, {kFileErrorNotSupported, 2275, kZip, "Rewind", 160}));
    file->Read(buffer, 4, n);
    // Seven of the eleven bytes are still unread, but the failed Rewind left an error on the
    // handle, and Read delivers nothing while one is set.
    EXPECT_EQ(n, 0u);
    // At the end, further reads give nothing and no error.
    file.reset(dir->OpenI(u"stored.txt", false));
    EXPECT_EQ(ReadAll(*file), "plain bytes");
    file->Read(buffer, 4, n);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(file->error.Failed());
}

TEST(ZipFileTest, CorruptionIsReportedWithTheLastByte) {
    for (uint16_t method : {uint16_t{0}, uint16_t{8}}) {
        SCOPED_TRACE(method);
        ZipLayout where;
        std::string zip = BuildZip({{"m", kText, method}}, "", &where);
        // Flipping one bit of stored data changes the contents without disturbing the layout, so
        // nothing but the checksum can notice.
        if (method == 0) {
            zip[where.data[0] + 3] ^= 0x20;
        } else {
            // Damaged deflate data might fail to inflate before the checksum is compared, so the
            // recorded checksum is altered instead. Both records get the same wrong value because
            // a mismatch between them is refused at open.
            Put32(zip, where.central_records[0] + 16, test_support::Crc32(kText) ^ 1);
            Put32(zip, where.local_headers[0] + 14, test_support::Crc32(kText) ^ 1);
        }
        auto dir = OpenZipBytes(zip);
        std::unique_ptr<si_file> file(dir->OpenI(u"m", false));
        // Exactly the member's size in one read: the read that delivers the last byte fails.
        std::string buffer(kText.size(), '\0');
        uint64_t n = 0;
        file->Read(&buffer[0], buffer.size(), n);
        // The bytes are handed out in full along with the error, so a caller that looks at the
        // count alone would miss the corruption.
        EXPECT_EQ(n, kText.size());
        EXPECT_TRUE(ErrorIs(file->error, {kFileErrorCorrupted, 2216, kZip, "Read", 82}));
        (void)file->TakeError();
        // Taking the error away does not clear the finding: the next read delivers nothing and
        // raises it again.
        file->Read(&buffer[0], 1, n);
        EXPECT_EQ(n, 0u);
        EXPECT_TRUE(ErrorIs(file->error, {kFileErrorCorrupted, 2216, kZip, "Read", 82}));
    }
}

TEST(ZipFileTest, DeflateStreamsNeverYieldMoreThanDeclared) {
    const std::string declared = kText.substr(0, 10);
    ZipLayout where;
    std::string zip = BuildZip({{"m", kText, 8}}, "", &where);
    // The checksum covers just the ten declared bytes, so the check at the end passes although the
    // stream inflates to 345. Local and central records are changed alike to keep them in
    // agreement.
    for (size_t at : {where.local_headers[0] + 14, where.central_records[0] + 16})
        Put32(zip, at, test_support::Crc32(declared));
    for (size_t at : {where.local_headers[0] + 22, where.central_records[0] + 24})
        Put32(zip, at, static_cast<uint32_t>(declared.size()));
    auto dir = OpenZipBytes(zip);
    std::unique_ptr<si_file> file(dir->OpenI(u"m", false));
    EXPECT_EQ(file->Size(), declared.size());
    // A buffer of 4096 has room for the whole stream, so the limit of ten must come from the
    // declared size.
    EXPECT_EQ(ReadAll(*file, 4096), declared);
    EXPECT_FALSE(file->error.Failed());
}

TEST(ZipFileTest, DataThatEndEarlyOrWillNotInflateFail) {
    struct Case {
        const char* what;
        std::function<void(std::string&, const ZipLayout&)> damage;
    };
    const std::string body = test_support::Deflate(kText);
    const Case cases[] = {
        {"stored data shorter than declared",
         [](std::string& z, const ZipLayout& w) {
             // 5000 is declared where 345 bytes exist. Both records are patched so that the local
             // header check passes and the shortage is met while reading.
             Put32(z, w.local_headers[0] + 22, 5000);
             Put32(z, w.central_records[0] + 24, 5000);
         }},
        {"deflate stream shorter than declared",
         [&](std::string& z, const ZipLayout& w) {
             Put32(z, w.local_headers[1] + 22, 5000);
             Put32(z, w.central_records[1] + 24, 5000);
         }},
        {"garbage instead of deflate data",
         [&](std::string& z, const ZipLayout& w) {
             // In a byte of all ones the first three bits say final block, type 3, a type deflate
             // reserves, so inflating fails at once.
             for (size_t i = 0; i < body.size(); ++i) z[w.data[1] + i] = '\xff';
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipLayout where;
        std::string zip = BuildZip({{"s", kText, 0}, {"d", kText, 8}}, "", &where);
        c.damage(zip, where);
        auto dir = OpenZipBytes(zip);
        std::unique_ptr<si_file> stored(dir->OpenI(u"s", false));
        std::unique_ptr<si_file> deflated(dir->OpenI(u"d", false));
        ReadAll(*stored, 4096);
        ReadAll(*deflated, 4096);
        // With two booleans, != means exactly one is set: the damaged member must fail and its
        // undamaged neighbour must not.
        const bool one_failed = stored->error.Failed() != deflated->error.Failed();
        EXPECT_TRUE(one_failed);
        for (si_file* f : {stored.get(), deflated.get()}) {
            if (f->error.Failed()) {
                EXPECT_TRUE(ErrorIs(f->error, {kFileErrorCorrupted, 2216, kZip, "Read", 141}));
            }
        }
    }
}

TEST(ZipFileTest, OnlyStoredAndDeflatedMembersOpen) {
    for (uint16_t method : {uint16_t{12}, uint16_t{9}, uint16_t{14}}) {
        SCOPED_TRACE(method);
        auto dir = OpenZipBytes(BuildZip({{"m", "data", method}}));
        std::unique_ptr<si_file> file(dir->OpenI(u"m", false));
        ASSERT_NE(file, nullptr);
        // The refusal belongs to the member alone. The directory stays free of errors because the
        // lookup itself succeeded.
        EXPECT_FALSE(dir->error.Failed());
        EXPECT_TRUE(
            ErrorIs(file->error, {kFileErrorNotSupported, 2275, kZip, "ReadLocalHeader", 198}));
        char c;
        // The count starts at 1, so reading 0 afterwards shows that Read sets it even on a handle
        // that failed to open.
        uint64_t n = 1;
        file->Read(&c, 1, n);
        EXPECT_EQ(n, 0u);
    }
}

TEST(ZipFileTest, DataDescriptorsWaiveTheLocalComparisons) {
    // The fourth value sets flag bit 3, which in the zip format announces that checksum and sizes
    // follow the data. The local header's copies then can't be relied on, and the central record's
    // are used.
    auto dir = OpenZipBytes(BuildZip({{"d", kText, 8, 8}, {"s", "stored", 0, 8}}));
    EXPECT_EQ(Member(*dir, u"d"), kText);
    EXPECT_EQ(Member(*dir, u"s"), "stored");
}

TEST(ZipFileTest, LocalHeadersMustAgreeAndLieInsideTheFile) {
    struct Case {
        const char* what;
        size_t field;  // in the local header, or in the central record when `central`
        uint32_t value;
        int width;
        bool central;
    };
    // Most cases make the local header disagree with an intact central record; the last two point
    // outside the file instead. All are expected at one line, since a single check covers them.
    const Case cases[] = {
        {"signature", 0, 0x04034B51, 4, false},
        {"method", 8, 0, 2, false},
        {"crc", 14, 1, 4, false},
        {"compressed size", 18, 1, 4, false},
        {"uncompressed size", 22, 1, 4, false},
        {"local header offset past the file", 42, 0x7FFFFFF0, 4, true},
        {"local name length past the file", 26, 0xFFFF, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipLayout where;
        std::string zip = BuildZip({{"m", kText, 8}}, "", &where);
        const size_t at = (c.central ? where.central_records[0] : where.local_headers[0]) + c.field;
        if (c.width == 2)
            Put16(zip, at, static_cast<uint16_t>(c.value));
        else
            Put32(zip, at, c.value);
        auto dir = OpenZipBytes(zip);
        // Opening the archive reads the directory but no local header, so the damage goes
        // unnoticed until the member is opened.
        ASSERT_NE(dir, nullptr);
        std::unique_ptr<si_file> file(dir->OpenI(u"m", false));
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(
            ErrorIs(file->error, {kFileErrorCorrupted, 2216, kZip, "ReadLocalHeader", 215}));
    }
    // Compressed data declared past the end of the file, in both records alike.
    ZipLayout where;
    std::string zip = BuildZip({{"m", kText, 0}}, "", &where);
    // Both records claim 268435456 bytes, so comparing them finds nothing and the refusal must
    // come from the file's length.
    Put32(zip, where.local_headers[0] + 18, 0x10000000);
    Put32(zip, where.central_records[0] + 20, 0x10000000);
    auto dir = OpenZipBytes(zip);
    std::unique_ptr<si_file> file(dir->OpenI(u"m", false));
    EXPECT_TRUE(ErrorIs(file->error, {kFileErrorCorrupted, 2216, kZip, "ReadLocalHeader", 215}));
}

TEST(ZipFileTest, MembersOfOneArchiveReadOnTwoThreads) {
    std::string a, b;
    for (int i = 0; i < 20000; ++i) {
        a += "alpha " + std::to_string(i) + "\n";
        b += "beta " + std::to_string(i * 7) + "\n";
    }
    auto dir = OpenZipBytes(BuildZip({{"a", a, 8}, {"b", b, 8}}));
    // Both members are opened before any thread starts; the threads share the archive's file but
    // neither a member handle nor a result string.
    std::unique_ptr<si_file> fa(dir->OpenI(u"a", false));
    std::unique_ptr<si_file> fb(dir->OpenI(u"b", false));
    std::string got_a, got_b;
    // The differing piece sizes make the two readers' file accesses interleave, so a position or
    // inflate state shared by mistake would mix the texts.
    std::thread ta([&] { got_a = ReadAll(*fa, 333); });
    std::thread tb([&] { got_b = ReadAll(*fb, 517); });
    // Both threads must have ended before their strings and errors are looked at.
    ta.join();
    tb.join();
    EXPECT_EQ(got_a, a);
    EXPECT_EQ(got_b, b);
    EXPECT_FALSE(fa->error.Failed());
    EXPECT_FALSE(fb->error.Failed());
}

// ELF files: the ".zip" section holds archive A; archive B lies at the end of the file, where
// the backward search would find it. Which one opens tells the route taken.
class ZipInElfTest : public ::testing::Test {
protected:
    const std::string section_zip_ = BuildZip({{"from-section", "A", 8}});
    const std::string decoy_zip_ = BuildZip({{"from-search", "B", 0}});

    // The answer names the member that was readable, not the mechanism as such. "neither" means
    // that an archive opened but held no expected member with the right contents.
    static std::string Route(const std::string& bytes) {
        auto dir = OpenZipBytes(bytes);
        if (!dir) return "refused";
        if (Member(*dir, u"from-section") == "A") return "section";
        if (Member(*dir, u"from-search") == "B") return "search";
        return "neither";
    }
};

TEST_F(ZipInElfTest, ARealExecutableWithAnAddedSection) {
    test_support::TempDir tmp;
    const std::string elf =
        test_support::AddElfSection("/bin/true", ".zip", section_zip_, tmp.path());
    EXPECT_EQ(Route(elf), "section");
    // Appending the decoy makes the result conclusive: a backward search would meet it first, so
    // "section" can only come from the section headers.
    EXPECT_EQ(Route(elf + decoy_zip_), "section");
    // Without the section the file is only searched.
    EXPECT_EQ(Route(test_support::AddElfSection("/bin/true", ".other", section_zip_, tmp.path()) +
                    decoy_zip_),
              "search");
}

TEST_F(ZipInElfTest, ASectionArchiveWithACommentIsFoundByTheSearch) {
    test_support::TempDir tmp;
    // The section route expects the end record in the section's last 22 bytes. The 7-byte comment
    // moves it to 29 before the end, so that route misses it and the search finds the same
    // archive.
    const std::string commented = BuildZip({{"from-section", "A", 8}}, "comment");
    EXPECT_EQ(Route(test_support::AddElfSection("/bin/true", ".zip", commented, tmp.path())),
              "section");
}

TEST_F(ZipInElfTest, DamagedHeadersEndTheSectionRouteOnly) {
    struct Case {
        const char* what;
        std::function<void(std::string&, const test_support::ElfLayoutInfo&, bool wide)> damage;
    };
    // Header fields sit at different offsets in 32-bit and 64-bit ELF; the flag picks the right
    // one, so each case is written once for both classes.
    auto field = [](bool wide, size_t at32, size_t at64) { return wide ? at64 : at32; };
    const Case cases[] = {
        {"intact", [](std::string&, const test_support::ElfLayoutInfo&, bool) {}},
        {"big-endian", [](std::string& e, const test_support::ElfLayoutInfo&, bool) { e[5] = 2; }},
        {"class 3", [](std::string& e, const test_support::ElfLayoutInfo&, bool) { e[4] = 3; }},
        {"ident version",
         [](std::string& e, const test_support::ElfLayoutInfo&, bool) { e[6] = 0; }},
        {"e_version",
         [](std::string& e, const test_support::ElfLayoutInfo&, bool) { Put32(e, 20, 2); }},
        {"e_ehsize", [&](std::string& e, const test_support::ElfLayoutInfo&,
                         bool w) { Put16(e, field(w, 40, 52), 40); }},
        {"e_shentsize 0", [&](std::string& e, const test_support::ElfLayoutInfo&,
                              bool w) { Put16(e, field(w, 46, 58), 0); }},
        {"e_shentsize below a record", [&](std::string& e, const test_support::ElfLayoutInfo&,
                                           bool w) { Put16(e, field(w, 46, 58), 20); }},
        {"e_shnum 0", [&](std::string& e, const test_support::ElfLayoutInfo&,
                          bool w) { Put16(e, field(w, 48, 60), 0); }},
        {"e_shnum past the file",
         [&](std::string& e, const test_support::ElfLayoutInfo&, bool w) {
             // 65535 records take 2621400 bytes at 40 each, or 4194240 at 64 each, far more than
             // this small file holds.
             Put16(e, field(w, 48, 60), 0xFFFF);
             Put16(e, field(w, 50, 62), 2);
         }},
        {"e_shstrndx past e_shnum", [&](std::string& e, const test_support::ElfLayoutInfo&,
                                        bool w) { Put16(e, field(w, 50, 62), 9); }},
        {"e_shoff past the file",
         [&](std::string& e, const test_support::ElfLayoutInfo&, bool w) {
             // The table's offset is an 8-byte field at 40 in the 64-bit header and a 4-byte one
             // at 32 in the other, so both width and value differ.
             if (w)
                 test_support::Put64(e, 40, 1ull << 40);
             else
                 Put32(e, 32, 0xFFFFFF00);
         }},
        {"name table past the file",
         [&](std::string& e, const test_support::ElfLayoutInfo& l, bool w) {
             // Record 3 is the name table, after the null record, ".zip" and ".decoy". The patched
             // field is its size; in the 64-bit class only the low half is written, which is
             // enough for this value.
             Put32(e, l.section_headers + 3 * l.record_size + field(w, 20, 32), 0x7FFFFFFF);
         }},
        {"section name past the table",
         [&](std::string& e, const test_support::ElfLayoutInfo& l, bool) {
             // A section header starts with the name's offset in the name table, and record 1 is
             // ".zip".
             Put32(e, l.section_headers + l.record_size, 5000);
         }},
        {"section past the file",
         [&](std::string& e, const test_support::ElfLayoutInfo& l, bool w) {
             Put32(e, l.section_headers + l.record_size + field(w, 20, 32), 0x7FFFFFFF);
         }},
        {"section ends at 21",
         [&](std::string& e, const test_support::ElfLayoutInfo& l, bool w) {
             // With offset 0 and size 21 the section ends one byte short of a 22-byte end record,
             // which would have to start at -1. The subtraction must be guarded against wrapping.
             Put32(e, l.section_headers + l.record_size + field(w, 16, 24), 0);
             Put32(e, l.section_headers + l.record_size + field(w, 20, 32), 21);
         }},
        {"no end record at the section's end",
         [&](std::string& e, const test_support::ElfLayoutInfo& l, bool w) {
             // One byte less makes the last 22 bytes of the section start one byte before the real
             // end record, so the signature is not where it is looked for.
             Put32(e, l.section_headers + l.record_size + field(w, 20, 32),
                   static_cast<uint32_t>(BuildZip({{"from-section", "A", 8}}).size() - 1));
         }},
        {"renamed section", [&](std::string& e, const test_support::ElfLayoutInfo& l,
                                bool) { e[l.contents.back() + 2] = 'Z'; }},
        {"name table without a final zero",
         [&](std::string& e, const test_support::ElfLayoutInfo& l, bool w) {
             // Cutting the table to four bytes removes its closing zero, so a name in it could be
             // read past the table's end.
             Put32(e, l.section_headers + 3 * l.record_size + field(w, 20, 32), 4);
         }},
    };
    for (int elf_class : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " class " + std::to_string(elf_class));
            test_support::ElfLayoutInfo layout;
            // The decoy is a section too: both archives lie inside the searched span.
            std::string elf = test_support::BuildElf(
                elf_class, {{".zip", section_zip_}, {".decoy", decoy_zip_}}, &layout);
            // The damage is applied after building, at the offsets the layout reports; ELF class 2
            // is the 64-bit one.
            c.damage(elf, layout, elf_class == 2);
            // The decoy lies behind the ".zip" section, so a backward search reaches it first.
            // Each kind of damage must end there, not in a refusal of the file.
            EXPECT_EQ(Route(elf), std::string(c.what) == "intact" ? "section" : "search");
        }
    }
}

}  // namespace
