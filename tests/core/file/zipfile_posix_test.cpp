// The zip reader over real files opened through the POSIX directories.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/file/zipfile.h"
#include "tests/support/elf_carrier.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildZip;
using test_support::OpenRealDir;
using test_support::TempDir;

// The member's contents, or "<code>" when reading it failed.
std::string ReadAll(si_file& file, uint64_t chunk) {
    // The error is checked after the read to the end, because it is that read which sets it. Bytes
    // gathered before a failure are dropped in favour of the code.
    const std::string data = test_support::ReadToEnd(file, chunk);
    return file.error.Failed() ? "<" + std::to_string(file.error.GetCode()) + ">" : data;
}

// Opening by name gives null for an unknown member, and that case gets its own marker, so a wrong
// name can't pass for an empty member or a failed read.
std::string ReadMember(si_dir& zip, const char16_t* name, uint64_t chunk = 4096) {
    std::unique_ptr<si_file> file(zip.OpenI(name, false));
    return file ? ReadAll(*file, chunk) : "<no member>";
}

// The bytes go through a real file: written into the temporary directory, then reopened by name.
// The directory handle is local to this call, so later reads must work through the file handle
// given to OpenZipFile.
std::unique_ptr<si_dir> OpenOnDisk(const TempDir& tmp, const std::string& name,
                                   const std::string& bytes) {
    tmp.WriteFile(name, bytes);
    auto dir = OpenRealDir(tmp.path());
    ri_file* file = dir->OpenI(test_support::WidenPath(name).c_str(), false);
    EXPECT_NE(file, nullptr);
    return std::unique_ptr<si_dir>(file ? OpenZipFile(file) : nullptr);
}

TEST(ZipFilePosixTest, APlainArchiveOnDisk) {
    TempDir tmp;
    const std::string text(100000, 'q');
    auto zip = OpenOnDisk(tmp, "archive.zip",
                          BuildZip({{"stored", "plain", 0}, {"dir/deflated.txt", text, 8}}));
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(ReadMember(*zip, u"stored"), "plain");
    // 100000 bytes in pieces of 333 make 300 full reads and a last one of 100.
    EXPECT_EQ(ReadMember(*zip, u"DIR\\Deflated.TXT", 333), text);
    EXPECT_EQ(ReadMember(*zip, u"missing"), "<no member>");
}

TEST(ZipFilePosixTest, AnExecutableWithItsSectionOnDisk) {
    TempDir tmp;
    const std::string elf = test_support::AddElfSection(
        "/bin/true", ".zip", BuildZip({{"from-section", "A", 8}}), tmp.path());
    // A decoy archive at the end: the section must win.
    auto zip = OpenOnDisk(tmp, "program", elf + BuildZip({{"from-search", "B", 0}}));
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(ReadMember(*zip, u"from-section"), "A");
    EXPECT_EQ(ReadMember(*zip, u"from-search"), "<no member>");
}

TEST(ZipFilePosixTest, AFileThatHoldsNoArchiveIsRefused) {
    TempDir tmp;
    EXPECT_EQ(OpenOnDisk(tmp, "plain", std::string(5000, 'x')), nullptr);
    EXPECT_EQ(OpenOnDisk(tmp, "empty", ""), nullptr);
}

// Members share the archive's one descriptor: each read's seek and read stay together.
// (Opening is done on one thread: a shared handle is used by one thread at a time.)
TEST(ZipFilePosixTest, MembersReadOnSeveralThreads) {
    TempDir tmp;
    std::vector<test_support::ZipMember> members;
    for (int m = 0; m < 4; ++m) {
        std::string data;
        // Each member needs roughly 35000 numbers to reach 200000 bytes, fewer than the 100003
        // between their starting points, so no number occurs in two members and bytes read from
        // the wrong place show up.
        for (int i = 0; data.size() < 200000; ++i) data += std::to_string(m * 100003 + i) + ";";
        members.emplace_back("m" + std::to_string(m), data, m % 2 ? 0 : 8);
    }
    auto zip = OpenOnDisk(tmp, "many.zip", BuildZip(members));
    ASSERT_NE(zip, nullptr);
    std::vector<std::unique_ptr<si_file>> files;
    for (const auto& member : members) {
        const std::u16string name(member.name.begin(), member.name.end());
        files.emplace_back(zip->OpenI(name.c_str(), false));
        ASSERT_NE(files.back(), nullptr);
    }
    std::vector<std::string> got(members.size());
    std::vector<std::thread> readers;
    // Each thread touches just its own handle and its own string, and got has its full size
    // beforehand. The piece sizes 211, 275, 339 and 403 keep the readers out of step.
    for (size_t m = 0; m < members.size(); ++m)
        readers.emplace_back([&, m] { got[m] = ReadAll(*files[m], 211 + 64 * m); });
    for (auto& reader : readers) reader.join();
    for (size_t m = 0; m < members.size(); ++m) EXPECT_EQ(got[m], members[m].data) << m;
}

}  // namespace
