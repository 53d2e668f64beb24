// The package container as built: its output, its ELF layout and the archive in its ".zip"
// section, read by the zip reader and by the standard unzip.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/common/byte_order.h"
#include "core/include/file/dir.h"
#include "tests/support/memory_zip.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::ReadFileOrDie;
using test_support::RunProgram;
using test_support::RunResult;

const std::string kContainer = VELTRAN_PKGCRATE_PATH;
// The payload directory is a sibling of bin: a container at /x/bin/pkgcrate gives
// /x/sample-payload.
const std::string kPayload = kContainer.substr(0, kContainer.rfind("/bin/")) + "/sample-payload";

// The order matters: the archive must list the packages in this order, and the resource test picks
// them by index.
const std::vector<std::string> kRpms = {"KeepwellAgent-12.5.12420-1.x86_64.rpm",
                                        "Tollivane-12.5.12420-1.x86_64.rpm",
                                        "blkshot_modules-0.7.120-1.noarch.rpm",
                                        "blkshot26_modules-0.7.120-1.noarch.rpm",
                                        "dkms-2.2.0.3-99.noarch.rpm",
                                        "dkms20-2.0.21-1.noarch.rpm"};
// The two literals join into one string. It must equal the "locales" member byte for byte, and its
// order is also the expected order of the language directories.
const char kLocales[] =
    "en,en_GB,bg,cs,da,de,es,fr,ko,id,it,hu,ms,nl,ja,nb,pl,pt,pt_BR,ru,fi,sr,"
    "sv,tr,zh,zh_TW";

// Little-endian fields of `b`; a field must lie inside it.
const char* Field(const std::string& b, size_t at, size_t size) {
    // Indexing the field's last byte with at() throws if the field runs past the end; stepping
    // back then gives its first byte. For offset 40 and size 8, byte 47 is checked and the pointer
    // moves back 7.
    return &b.at(at + size - 1) - (size - 1);
}
uint16_t Get16(const std::string& b, size_t at) { return Common::LoadLe16(Field(b, at, 2)); }
uint32_t Get32(const std::string& b, size_t at) { return Common::LoadLe32(Field(b, at, 4)); }
uint64_t Get64(const std::string& b, size_t at) { return Common::LoadLe64(Field(b, at, 8)); }

struct Section {
    std::string name;
    uint32_t type;
    uint64_t flags, addr, offset, size, align;
};

// Reads the section header table of a 64-bit ELF file in two passes. The names lie in a section of
// their own, which can be located only once the headers are read, so the first pass keeps each
// name's offset as decimal text and the second replaces it with the string found there.
std::vector<Section> Sections(const std::string& elf) {
    const uint64_t shoff = Get64(elf, 40);
    const uint16_t shnum = Get16(elf, 60);
    const uint16_t shstrndx = Get16(elf, 62);
    std::vector<Section> out;
    for (uint16_t i = 0; i < shnum; ++i) {
        // A 64-bit section header takes 64 bytes; the link and info fields at 40 to 47 are
        // skipped.
        const size_t r = shoff + 64 * i;
        out.push_back({std::to_string(Get32(elf, r)), Get32(elf, r + 4), Get64(elf, r + 8),
                       Get64(elf, r + 16), Get64(elf, r + 24), Get64(elf, r + 32),
                       Get64(elf, r + 48)});
    }
    // A copy, because the loop below rewrites the name of every element, this one included.
    const Section names = out.at(shstrndx);
    for (Section& s : out) s.name = elf.c_str() + names.offset + std::stoul(s.name);
    return out;
}

// The members' names and methods, read straight from the central directory.
struct Entry {
    std::string name;
    uint16_t method, flags;
    // Counted from the start of the archive, not of the ELF file.
    uint32_t local_offset;
};

std::vector<Entry> CentralDirectory(const std::string& zip) {
    // The end record takes 22 bytes when it has no comment, so it can be found by counting back
    // from the end. With a comment the signature check below would miss it.
    const size_t end = zip.size() - 22;
    EXPECT_EQ(Get32(zip, end), 0x06054B50u);
    EXPECT_EQ(Get16(zip, end + 20), 0) << "no comment";
    std::vector<Entry> out;
    size_t at = Get32(zip, end + 16);
    for (uint16_t i = 0; i < Get16(zip, end + 10); ++i) {
        const uint16_t n = Get16(zip, at + 28);
        out.push_back(
            {zip.substr(at + 46, n), Get16(zip, at + 10), Get16(zip, at + 8), Get32(zip, at + 42)});
        // A central header is 46 fixed bytes followed by name, extra field and comment, whose
        // lengths are stored at 28, 30 and 32. Leaving one out would misplace all the entries
        // after it.
        at += 46 + n + Get16(zip, at + 30) + Get16(zip, at + 32);
    }
    return out;
}

// Failures come back as marker texts, so a caller's comparison fails with a readable value, and a
// test can also expect a member to be missing.
std::string MemberOf(si_dir& dir, const std::u16string& name) {
    std::unique_ptr<si_file> file(dir.OpenI(name.c_str(), false));
    if (!file || file->error.Failed()) return "<cannot open>";
    std::string out(file->Size(), '\0');
    uint64_t n = 0;
    file->Read(&out[0], out.size(), n);
    uint64_t more = 0;
    char c;
    // One more byte is requested after the reported size; getting it would mean that Size() was
    // too small.
    file->Read(&c, 1, more);
    if (file->error.Failed() || n != out.size() || more != 0) return "<cannot read>";
    return out;
}

using test_support::OpenZipBytes;

// Widens byte by byte, which is right for ASCII names such as those in this archive.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

test_support::RunOptions SearchPath() {
    test_support::RunOptions o;
    o.search_path = true;
    return o;
}

TEST(PkgcrateTest, PrintsTwoLinesWhateverTheArguments) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--help", "x"}}) {
        test_support::RunOptions options;
        // The program repeats this name in its second output line, so it is fixed here rather than
        // left to depend on the build path.
        options.argv0 = "./pkgcrate";
        const RunResult r = RunProgram(kContainer, args, options);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out,
                  "This is container for RPMs set.\n"
                  "Run \"unzip ./pkgcrate\" if you want to extract the packages.\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(PkgcrateTest, NeedsOnlyTheCLibrary) {
    const RunResult r = RunProgram("readelf", {"-d", "-W", kContainer}, SearchPath());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> needed;
    for (size_t at = r.out.find("(NEEDED)"); at != std::string::npos;
         at = r.out.find("(NEEDED)", at + 1)) {
        // The library name stands in brackets after the tag: "(NEEDED) ... [libc.so.6]" gives
        // "libc.so.6".
        const size_t open = r.out.find('[', at), close = r.out.find(']', at);
        needed.push_back(r.out.substr(open + 1, close - open - 1));
    }
    EXPECT_EQ(needed, std::vector<std::string>{"libc.so.6"});
}

TEST(PkgcrateTest, TheArchiveIsANonLoadedSectionNearTheEnd) {
    const std::string elf = ReadFileOrDie(kContainer);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    ASSERT_EQ(elf.compare(0, 4,
                          "\x7f"
                          "ELF"),
              0);
    // Class 2 is 64-bit, which the header offsets used by Sections depend on.
    ASSERT_EQ(elf[4], 2);
    const std::vector<Section> sections = Sections(elf);
    const Section* zip = nullptr;
    for (const Section& s : sections)
        if (s.name == ".zip") zip = &s;
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->type, 1u);  // PROGBITS
    // Without the allocate flag the section is not mapped when the program runs, so the archive
    // takes up file space but no memory.
    EXPECT_EQ(zip->flags, 0u);
    EXPECT_EQ(zip->addr, 0u);
    EXPECT_EQ(zip->align, 1u);
    // After it only the section-name table, then the section header table ends the file.
    std::vector<std::string> after;
    // NOBITS sections are left out because they occupy no bytes in the file, whatever their offset
    // says.
    for (const Section& s : sections)
        if (s.offset >= zip->offset + zip->size && s.type != 8 /* NOBITS */)
            after.push_back(s.name);
    EXPECT_EQ(after, std::vector<std::string>{".shstrtab"});
    EXPECT_EQ(Get64(elf, 40) + 64 * Get16(elf, 60), elf.size());

    const std::string archive = elf.substr(zip->offset, zip->size);
    EXPECT_EQ(Get32(archive, 0), 0x04034B50u) << "the first local header opens the section";
    const std::vector<Entry> entries = CentralDirectory(archive);
    // 6 packages, 5 other top-level files, and 3 entries for each of the 25 languages besides
    // "en": 6 + 5 + 75 = 86.
    ASSERT_EQ(entries.size(), 86u);
    EXPECT_EQ(entries[0].local_offset, 0u);

    std::vector<std::string> names;
    for (const Entry& e : entries) {
        names.push_back(e.name);
        EXPECT_EQ(e.flags, 0) << e.name;
        // Method 0 is stored and 8 is deflated. The whole name is compared, so just the top-level
        // catalog, which is empty, counts as stored; the catalogs in the language directories must
        // be deflated.
        const bool stored = e.name.back() == '/' || e.name == "pkgcrate_AgentZel.msg";
        EXPECT_EQ(e.method, stored ? 0 : 8) << e.name;
        EXPECT_EQ(Get32(archive, e.local_offset), 0x04034B50u) << e.name;
    }
    std::vector<std::string> expected = kRpms;
    for (const char* f :
         {"blkshot26_modules.lst", "Vers.ion", "locales", "resource.xml", "pkgcrate_AgentZel.msg"})
        expected.push_back(f);
    std::string codes = kLocales;
    // The last code has no comma after it: comma becomes codes.size(), the code is still handled,
    // and start moves one past the size, which ends the loop.
    for (size_t start = 0; start <= codes.size();) {
        size_t comma = codes.find(',', start);
        if (comma == std::string::npos) comma = codes.size();
        const std::string code = codes.substr(start, comma - start);
        // "en" is in the list but has no directory of its own.
        if (code != "en") {
            expected.push_back(code + "/");
            expected.push_back(code + "/pkgcrate_AgentZel.msg");
            expected.push_back(code + "/resource.xml");
        }
        start = comma + 1;
    }
    EXPECT_EQ(names, expected);
}

TEST(PkgcrateTest, TheReaderFindsTheArchiveThroughTheSectionTable) {
    const std::string elf = ReadFileOrDie(kContainer);
    // A zip behind the file would win the backward search; the section table leads past it.
    const std::string decoy = test_support::BuildZip({{"decoy", "x", 0}});
    auto dir = OpenZipBytes(elf + decoy);
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(MemberOf(*dir, u"decoy"), "<cannot open>");

    EXPECT_EQ(MemberOf(*dir, u"Vers.ion"),
              "MAJOR_VERSION=12\r\nMINOR_VERSION=5\r\nBUILD_NUMBER="
              "12420\r\n\r\n\r\n\r\n\r\n\r\n");
    // 18 and 17 bytes for the first two lines, 20 for the build number line, and 10 for the five
    // empty lines.
    EXPECT_EQ(MemberOf(*dir, u"Vers.ion").size(), 65u);
    EXPECT_EQ(MemberOf(*dir, u"locales"), kLocales);
    EXPECT_EQ(MemberOf(*dir, u"pkgcrate_AgentZel.msg"), "");
    const std::string resource = MemberOf(*dir, u"resource.xml");
    EXPECT_EQ(resource.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
    size_t at = 0;
    for (const std::string& href :
         {kRpms[0], kRpms[1], kRpms[2], kRpms[3], std::string("blkshot26_modules.lst"), kRpms[4],
          kRpms[5], std::string("Vers.ion")}) {
        // Each search starts at the previous match, so a reference that stands too early is not
        // found. After one miss the position is npos and the remaining searches fail too.
        at = resource.find("href=\"" + href + "\"", at);
        EXPECT_NE(at, std::string::npos) << href << " in order";
    }
    for (const char* s :
         {"name=\"VELTRAN_INTERNAL\"></string>", "name=\"install_data_dir\">AgentZel<",
          "name=\"rpm_name32\">VeltranAgentZelLinux<",
          "name=\"rpm_name64\">VeltranAgentZelLinux64<"})
        EXPECT_NE(resource.find(s), std::string::npos) << s;

    // Every member reads back as the payload file it came from.
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
    int members = 0;
    // The iterator signals its end through its error. Directories are skipped by the continue
    // below but still counted, because the count is raised in the loop header.
    for (; !it->error.Failed(); it->Next(), ++members) {
        const std::u16string name = it->GetName();
        const std::string narrow(name.begin(), name.end());
        if (narrow.back() == '/') continue;
        EXPECT_EQ(MemberOf(*dir, name), ReadFileOrDie(kPayload + "/" + narrow)) << narrow;
        if (narrow.find('/') != std::string::npos &&
            narrow.substr(narrow.find('/')) == "/resource.xml") {
            EXPECT_EQ(MemberOf(*dir, name), resource);
        }
    }
    EXPECT_EQ(members, 86);
}

// A catalog starts with its total size and the number of texts, both 32 bits wide, then one 32-bit
// offset per text. The texts are UTF-16 and end with a zero unit.
TEST(PkgcrateTest, LanguageCatalogsHoldSixtyTexts) {
    auto dir = OpenZipBytes(ReadFileOrDie(kContainer));
    ASSERT_NE(dir, nullptr);
    for (const char* code : {"en_GB", "bg", "ja", "zh_TW"}) {
        SCOPED_TRACE(code);
        const std::string msg = MemberOf(*dir, Wide(code) + u"/pkgcrate_AgentZel.msg");
        ASSERT_GE(msg.size(), 8u + 4 * 60);
        EXPECT_EQ(Get32(msg, 0), msg.size());
        EXPECT_EQ(Get32(msg, 4), 60u);
        for (uint32_t j = 0; j < 60; ++j) {
            // An offset counts from its own place in the table, not from the start of the file:
            // text 1 has its offset at byte 12, so a value of 300 there means byte 312.
            const size_t text = 8 + 4 * j + Get32(msg, 8 + 4 * j);
            ASSERT_LT(text + 1, msg.size());
            size_t end = text;
            while (end + 1 < msg.size() && Get16(msg, end) != 0) end += 2;
            EXPECT_EQ(Get16(msg, end), 0) << j;
            if (j == 0) {
                // The explicit length of 14 is needed because the literal contains zero bytes:
                // seven letters of two bytes each.
                EXPECT_EQ(msg.substr(text, end - text), std::string("V\0e\0l\0t\0r\0a\0n\0", 14));
            }
            // The last three texts must not be empty; the earlier ones are only required to be
            // terminated.
            if (j >= 57) {
                EXPECT_GT(end, text) << "the language's own text " << j;
            }
        }
    }
}

TEST(PkgcrateTest, WithoutItsSectionTheContainerIsNoPackageSource) {
    test_support::TempDir tmp;
    const std::string copy = tmp.Join("stripped");
    // objcopy writes its result to the copy, so the container that the other tests read stays as
    // it is.
    const RunResult r =
        RunProgram("objcopy", {"--remove-section", ".zip", kContainer, copy}, SearchPath());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(OpenZipBytes(ReadFileOrDie(copy)), nullptr);
}

TEST(PkgcrateTest, UnzipListsAndExtractsIt) {
    test_support::TempDir tmp;
    const RunResult list = RunProgram("unzip", {"-l", kContainer}, SearchPath());
    EXPECT_EQ(list.exit_code, 1) << "unzip warns about the program before the archive";
    EXPECT_NE(list.out.find(" 86 files"), std::string::npos) << list.out;

    const RunResult extract =
        RunProgram("unzip", {"-q", "-o", kContainer, "-d", tmp.path()}, SearchPath());
    EXPECT_EQ(extract.exit_code, 1) << extract.err;
    for (const char* f : {"Vers.ion", "locales", "blkshot26_modules.lst", "de/resource.xml",
                          "de/pkgcrate_AgentZel.msg"})
        EXPECT_EQ(ReadFileOrDie(tmp.Join(f)), ReadFileOrDie(kPayload + "/" + f)) << f;

    // The packages are real RPMs; a private database keeps the system's untouched.
    for (const std::string& rpm : kRpms) {
        // The query format rebuilds the file name from the package's own header, so a package
        // stored under a wrong name fails. The format has no newline, which allows an exact
        // comparison.
        const RunResult q = RunProgram("rpm",
                                       {"-qp", "--dbpath", tmp.Join("rpmdb"), "--qf",
                                        "%{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm", tmp.Join(rpm)},
                                       SearchPath());
        EXPECT_EQ(q.exit_code, 0) << q.err;
        EXPECT_EQ(q.out, rpm);
    }
}

TEST(PkgcrateTest, TheModuleListHasOneKernelReleasePerLine) {
    auto dir = OpenZipBytes(ReadFileOrDie(kContainer));
    const std::string list = MemberOf(*dir, u"blkshot26_modules.lst");
    // Has to stop the test here, since back() must not be called on an empty string.
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back(), '\n');
    // Lines are split at the newline alone, so a carriage return would become part of a kernel
    // release name.
    EXPECT_EQ(list.find('\r'), std::string::npos);
    for (size_t start = 0; start < list.size();) {
        const size_t end = list.find('\n', start);
        const std::string line = list.substr(start, end - start);
        EXPECT_NE(line.find(".x86_64"), std::string::npos) << line;
        EXPECT_EQ(line.find(' '), std::string::npos) << line;
        start = end + 1;
    }
}

}  // namespace
