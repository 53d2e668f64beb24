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
    const std::string data = test_support::ReadToEnd(file, chunk);
    return file.error.Failed() ? "<" + std::to_string(file.error.GetCode()) + ">" : data;
}

std::string ReadMember(si_dir& zip, const char16_t* name, uint64_t chunk = 4096) {
    std::unique_ptr<si_file> file(zip.OpenI(name, false));
    return file ? ReadAll(*file, chunk) : "<no member>";
}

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
TEST(ZipFilePosixTest, MembersReadOnTwoThreads) {
    TempDir tmp;
    std::string a, b;
    for (int i = 0; i < 20000; ++i) {
        a += "alpha " + std::to_string(i) + "\n";
        b += "beta " + std::to_string(i * 7) + "\n";
    }
    auto zip = OpenOnDisk(tmp, "two.zip", BuildZip({{"a", a, 8}, {"b", b, 0}}));
    ASSERT_NE(zip, nullptr);
    std::unique_ptr<si_file> fa(zip->OpenI(u"a", false));
    std::unique_ptr<si_file> fb(zip->OpenI(u"b", false));
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    std::string got_a, got_b;
    std::thread ta([&] { got_a = ReadAll(*fa, 333); });
    std::thread tb([&] { got_b = ReadAll(*fb, 517); });
    ta.join();
    tb.join();
    EXPECT_EQ(got_a, a);
    EXPECT_EQ(got_b, b);
}

}  // namespace
