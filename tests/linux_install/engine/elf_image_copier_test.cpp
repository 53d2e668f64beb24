/*
 * Copies hand-built ELF images and a real program through CustomFileExec and checks the section
 * table of the copy. BuildElf makes a small image and reports its layout, PutField patches single
 * section header fields in it, Copy runs the installer step, and Image parses the result. Sections
 * flagged SHF_EXCLUDE have to vanish, while the offsets, indexes and links of the others are
 * adjusted to the gap. readelf acts as an independent judge of the copies, and copies of the real
 * program are also run.
 */
#include "linux_install/engine/elf_image_copier.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "enterprise/common/strings/utf8.h"
#include "linux_install/engine/custom_file_exec.h"
#include "linux_install/engine/installer_errors.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/elf_carrier.h"
#include "tests/support/log_capture.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_copy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildElf;
using test_support::ElfLayoutInfo;
using test_support::ReadFileOrDie;
using test_support::RunProgram;
using test_support::RunResult;
using test_support::TempDir;

// Field offsets in an ELF64 section header.
constexpr size_t kType = 4;
constexpr size_t kFlags = 8;
constexpr size_t kLink = 40;
constexpr size_t kInfo = 44;
constexpr size_t kAlign = 48;

// A parsed view of an ELF64 file in the byte order of the host. The file has to be well formed,
// because the counts and offsets of its header are used as they stand.
struct Image {
    Elf64_Ehdr header;
    std::vector<Elf64_Shdr> sections;
    std::string bytes;

    explicit Image(const std::string& file) : bytes(file) {
        memcpy(&header, bytes.data(), sizeof header);
        sections.resize(header.e_shnum);
        // Records are copied out with memcpy because the string promises no alignment for an
        // Elf64_Shdr. The step is e_shentsize, the record size that the file itself gives.
        for (size_t i = 0; i < sections.size(); ++i)
            memcpy(&sections[i], bytes.data() + header.e_shoff + i * header.e_shentsize,
                   sizeof(Elf64_Shdr));
    }
    // substr shortens a section that runs past the end of the file, and throws if the section
    // starts beyond it.
    std::string Content(size_t index) const {
        return bytes.substr(sections[index].sh_offset, sections[index].sh_size);
    }
    // sh_name is an offset into the string table that e_shstrndx selects, and the name ends at the
    // first zero byte there.
    std::string Name(size_t index) const {
        const Elf64_Shdr& names = sections[header.e_shstrndx];
        return bytes.c_str() + names.sh_offset + sections[index].sh_name;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (size_t i = 0; i < sections.size(); ++i) names.push_back(Name(i));
        return names;
    }
};

// Overwrites one field of a section header in place. Section numbers include the null section, so
// the first section given to BuildElf is number 1. The width has to match the field: 8 for flags,
// offset, size and alignment, 4 for type, link and info.
void PutField(std::string& elf, const ElfLayoutInfo& layout, size_t section, size_t field,
              uint64_t value, int width) {
    const size_t at = layout.section_headers + section * layout.record_size + field;
    if (width == 8)
        test_support::Put64(elf, at, value);
    else
        test_support::Put32(elf, at, static_cast<uint32_t>(value));
}

RunResult RunTool(const std::string& program, const std::vector<std::string>& args) {
    test_support::RunOptions options;
    options.search_path = true;
    return RunProgram(program, args, options);
}

// Within one test all calls of Copy write to the same path, so a later copy meets the output of
// the one before it.
class ElfImageCopierTest : public ::testing::Test {
protected:
    // Copies `source` with CustomFileExec into <dir>/out/uninstall-bin and returns its path.
    std::string Copy(const std::string& source) {
        CustomFileExec(Common::U16StringFromUtf8(dir_.Join("out").c_str()), u"uninstall-bin",
                       source)
            .Install();
        return dir_.Join("out/uninstall-bin");
    }

    test_support::FakeDriverScope driver_;
    TempDir dir_;
};

TEST_F(ElfImageCopierTest, SourcesThatAreNoElf64LittleEndianImagesWriteNothing) {
    ElfLayoutInfo layout;
    const std::string good = BuildElf(2, {{"a", "text"}}, &layout);
    std::string big_endian = good;
    // Byte 5 of the ELF identification is the data encoding, where 2 means big-endian.
    big_endian[5] = 2;
    std::string short_records = good;
    // Offset 58 is e_shentsize. 40 is the record size of ELF32, while an ELF64 section header
    // takes 64 bytes.
    test_support::Put16(short_records, 58, 40);
    std::string bad_names = good;
    // Offset 62 is e_shstrndx. The image has three sections, null, "a" and the name table, so 2 is
    // the last valid index and 3 is one too many.
    test_support::Put16(bad_names, 62, 3);
    std::string huge_names = good;
    // Field 32 is sh_size, here of section 2, the name table.
    PutField(huge_names, layout, 2, 32, 1ull << 40, 8);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // 63 bytes are one less than an ELF64 header. The text case is longer than a header, so it has
    // to be refused for its content and not for its length.
    const Case cases[] = {
        {"32-bit", BuildElf(1, {{"a", "text"}})},
        {"big-endian", big_endian},
        {"short", good.substr(0, 63)},
        {"text", "#!/bin/sh\necho this is no executable at all, but long enough for a header\n"},
        {"short section records", short_records},
        {"name table index out of range", bad_names},
        {"cut section table", good.substr(0, good.size() - 10)},
        {"name table beyond the file", huge_names},
    };
    for (const Case& c : cases) {
        const std::string source = dir_.WriteFile("source", c.bytes);
        EXPECT_EQ(ElfImageCopier::Open(source), nullptr) << c.name;
        // The capture starts after the direct call of Open, so the one expected message comes from
        // Copy alone.
        test_support::LogCapture log;
        // A source of the wrong kind is logged and skipped without an exception, unlike a copy
        // that fails on the way, which throws FileError.
        EXPECT_NO_THROW(Copy(source)) << c.name;
        EXPECT_TRUE(test_support::ListDirectory(dir_.Join("out")).empty()) << c.name;
        EXPECT_EQ(log.Messages().size(), 1u) << c.name;
    }
    // The unpatched image opens, which shows that the refusals above come from the patches.
    EXPECT_NE(ElfImageCopier::Open(dir_.WriteFile("good", good)), nullptr);
}

// Behind a dropped section the next one moves down to the end of the data, rounded up to its
// alignment.
TEST_F(ElfImageCopierTest, MovedSectionsAreAlignedBehindTheData) {
    struct Case {
        uint64_t alignment;
        uint64_t offset;
    };
    // "b" goes to 101 rounded up to its alignment: 104 for 4 and 112 for 16. Alignments 0 and 1
    // both mean no constraint, so it stays at 101; a plain division or modulo by 0 would fail
    // here.
    const Case cases[] = {{4, 104}, {1, 101}, {0, 101}, {16, 112}};
    for (const Case& c : cases) {
        ElfLayoutInfo layout;
        // "a" ends at 64 + 37 = 101.
        std::string elf = BuildElf(
            2, {{"a", std::string(37, 'a')}, {"drop", std::string(11, 'x')}, {"b", "bbbbbbbb"}},
            &layout);
        PutField(elf, layout, 2, kFlags, SHF_EXCLUDE, 8);
        PutField(elf, layout, 3, kAlign, c.alignment, 8);
        const std::string path = Copy(dir_.WriteFile("source", elf));
        const RunResult readelf = RunTool("readelf", {"-a", "-W", path});
        EXPECT_EQ(readelf.exit_code, 0);
        EXPECT_EQ(readelf.err, "");
        const Image copy(ReadFileOrDie(path));
        // Five sections go in, counting the null section and the name table, and one is dropped.
        // The name table therefore moves from index 4 to 3, which e_shstrndx has to follow.
        ASSERT_EQ(copy.header.e_shnum, 4) << c.alignment;
        EXPECT_EQ(copy.header.e_shstrndx, 3);
        EXPECT_EQ(copy.Names(), (std::vector<std::string>{"", "a", "b", ".shstrtab"}));
        EXPECT_EQ(copy.sections[1].sh_offset, 64u);
        EXPECT_EQ(copy.sections[2].sh_offset, c.offset) << c.alignment;
        EXPECT_EQ(copy.Content(2), "bbbbbbbb");
        // The section table starts at the first multiple of 8 behind the name table: an end at 130
        // would give 137 / 8 * 8 = 136.
        EXPECT_EQ(copy.header.e_shoff % 8, 0u);
        EXPECT_EQ(copy.header.e_shoff,
                  (copy.sections[3].sh_offset + copy.sections[3].sh_size + 7) / 8 * 8);
    }
}

// sh_link, and sh_info where it names a section, follow the headers that move up; sh_info of a
// symbol table counts symbols and stays.
TEST_F(ElfImageCopierTest, LinksFollowTheHeadersBehindADroppedOne) {
    ElfLayoutInfo layout;
    // 0 null, 1 a, 2 drop, 3 rela, 4 symtab, 5 info, 6 strtab, 7 .shstrtab
    std::string elf = BuildElf(
        2, {{"a", "a"}, {"drop", "d"}, {"rela", "r"}, {"symtab", "s"}, {"info", "i"}, {"str", "t"}},
        &layout);
    PutField(elf, layout, 2, kFlags, SHF_EXCLUDE, 8);
    PutField(elf, layout, 3, kType, SHT_RELA, 4);
    PutField(elf, layout, 3, kLink, 4, 4);
    // A relocation section names its target in sh_info even without SHF_INFO_LINK. "a" lies before
    // the dropped section, so 1 stays 1.
    PutField(elf, layout, 3, kInfo, 1, 4);
    PutField(elf, layout, 4, kType, SHT_SYMTAB, 4);
    PutField(elf, layout, 4, kLink, 6, 4);
    // Taken for a section index, 5 would become 4, so the 5 expected in the copy shows that the
    // symbol count was left alone.
    PutField(elf, layout, 4, kInfo, 5, 4);
    // This flag is what makes sh_info of an ordinary section an index, so its 6 has to become 5.
    PutField(elf, layout, 5, kFlags, SHF_INFO_LINK, 8);
    PutField(elf, layout, 5, kLink, 2, 4);  // the dropped section
    PutField(elf, layout, 5, kInfo, 6, 4);
    const Image copy(ReadFileOrDie(Copy(dir_.WriteFile("source", elf))));
    ASSERT_EQ(copy.Names(),
              (std::vector<std::string>{"", "a", "rela", "symtab", "info", "str", ".shstrtab"}));
    EXPECT_EQ(copy.header.e_shstrndx, 6);
    // The indexes here are those of the copy: 2 is rela, 3 is symtab and 4 is info. The link of
    // rela followed symtab from 4 to 3.
    EXPECT_EQ(copy.sections[2].sh_link, 3u);
    EXPECT_EQ(copy.sections[2].sh_info, 1u);
    EXPECT_EQ(copy.sections[3].sh_link, 5u);
    EXPECT_EQ(copy.sections[3].sh_info, 5u);
    // The section it pointed to is gone, so the link becomes 0, the undefined section, and not the
    // index of the neighbour that moved into its place.
    EXPECT_EQ(copy.sections[4].sh_link, 0u);
    EXPECT_EQ(copy.sections[4].sh_info, 5u);
}

TEST_F(ElfImageCopierTest, AFailedCopyIsReportedAndRemoved) {
    ElfLayoutInfo layout;
    std::string elf = BuildElf(2, {{"a", "aaaa"}}, &layout);
    // Field 32 of section 1 is its sh_size. The header and the name table stay intact, so this
    // source is not skipped like those of the first test but fails as a copy.
    PutField(elf, layout, 1, 32, 1 << 20, 8);  // more content than the file has
    const std::string source = dir_.WriteFile("source", elf);
    try {
        Copy(source);
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.GetDescription()),
                  "Cannot write output file: " + dir_.Join("out/uninstall-bin"));
    }
    EXPECT_TRUE(test_support::ListDirectory(dir_.Join("out")).empty());
    // A target that cannot be opened.
    ASSERT_EQ(mkdir(dir_.Join("out/uninstall-bin").c_str(), 0755), 0);
    // A directory in the place of the target cannot be opened for writing even by root, so this
    // check does not depend on the user running it.
    EXPECT_THROW(Copy(dir_.WriteFile("good", BuildElf(2, {{"a", "a"}}))), FileError);
}

class ProgramCopyTest : public ElfImageCopierTest {
protected:
    // The installer-like program: it reads its resources from its own ".zip" section.
    std::string Program() {
        return test_support::CopyProgram(dir_, "resource_helper", "mvsetup",
                                         test_support::BuildZip({{"where", "in the section"}}));
    }

    // An empty error output of readelf matters as much as its exit code, since it can warn and
    // still exit with 0. Running the copy then shows that it still loads and finds its own ".zip"
    // section. A failed ASSERT leaves only this helper, and the calling test goes on.
    static void ExpectCleanAndRunning(const std::string& copy) {
        struct stat status;
        ASSERT_EQ(stat(copy.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0755u);
        const RunResult readelf = RunTool("readelf", {"-a", "-W", copy});
        EXPECT_EQ(readelf.exit_code, 0);
        EXPECT_EQ(readelf.err, "");
        const RunResult run = RunTool(copy, {"open", "where"});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, "in the section\n");
    }
};

TEST_F(ProgramCopyTest, WithNothingToDropTheCopyKeepsTheLayout) {
    const std::string program = Program();
    const std::string copy = Copy(program);
    ExpectCleanAndRunning(copy);
    const Image source(ReadFileOrDie(program));
    const Image result(ReadFileOrDie(copy));
    // Nothing is dropped, so no section may be moved or packed closer, and the table stays where
    // it was.
    EXPECT_EQ(result.header.e_shoff, source.header.e_shoff);
    ASSERT_EQ(result.Names(), source.Names());
    for (size_t i = 0; i < source.sections.size(); ++i)
        EXPECT_EQ(result.sections[i].sh_offset, source.sections[i].sh_offset) << source.Name(i);
    EXPECT_EQ(result.bytes.size(), source.bytes.size());
}

TEST_F(ProgramCopyTest, ExcludedSectionsAreDropped) {
    const std::string program = Program();
    const std::string payload = dir_.WriteFile("extra.bin", std::string(1000, 'e'));
    const std::string marked = dir_.Join("marked");
    // The exclude flag of objcopy sets SHF_EXCLUDE on the new section, the mark that the copier
    // acts on.
    const RunResult objcopy =
        RunTool("objcopy", {"--add-section", ".extra=" + payload, "--set-section-flags",
                            ".extra=exclude,contents", program, marked});
    ASSERT_EQ(objcopy.exit_code, 0) << objcopy.err;
    ASSERT_EQ(chmod(marked.c_str(), 0755), 0);
    const Image source(ReadFileOrDie(marked));
    std::vector<std::string> kept = source.Names();
    const auto extra = std::find(kept.begin(), kept.end(), ".extra");
    // Has to stop the test here, because erasing the end iterator is undefined.
    ASSERT_NE(extra, kept.end());
    kept.erase(extra);

    const std::string copy = Copy(marked);
    ExpectCleanAndRunning(copy);
    const Image result(ReadFileOrDie(copy));
    EXPECT_EQ(result.header.e_shnum, source.header.e_shnum - 1);
    EXPECT_EQ(result.Names(), kept);
    // Compared by name because the index may have moved down with the dropped header. The same
    // holds for the string table of the symbols below; a program without a symbol table skips that
    // check.
    EXPECT_EQ(result.Name(result.header.e_shstrndx), ".shstrtab");
    for (size_t i = 0; i < result.sections.size(); ++i) {
        if (result.sections[i].sh_type == SHT_SYMTAB) {
            EXPECT_EQ(result.Name(result.sections[i].sh_link), ".strtab");
        }
    }
    EXPECT_LT(result.bytes.size(), source.bytes.size());
}

}  // namespace
