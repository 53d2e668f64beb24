/*
 * Checks which archive a program takes its resources from. The ".dat" path is derived from the
 * program's path, and that file is used if its type, owner and mode pass the checks; otherwise the
 * archive inside the program serves. Each archive here has a member "where" with its own text, so
 * reading it back tells which one was opened. The last test runs copies of a real helper program,
 * with and without an archive of their own.
 */
#include "core/common/resource/resource_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "core/common/resource/localized_file.h"
#include "core/common/resource/resource_languages.h"
#include "core/file/unix/file_name.h"
#include "tests/support/entry_swapper.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_copy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace Common {
namespace {

using test_support::BuildZip;
using test_support::TempDir;

// Widens byte by byte, which is right for ASCII only. The test with other bytes uses
// FileNameFromSystem instead.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(ResourceArchiveTest, DatPathReplacesTheExtension) {
    struct Case {
        const char* program;
        const char* dat;
    };
    // Only a dot after the last slash counts, and only the last one: "/a.b/prog" keeps its folder,
    // "prog.tar.gz" loses just ".gz". A dot at the very start of the path is no extension, so
    // ".prog" stays whole, while "/opt/x/.hidden" is cut back to the slash.
    const Case cases[] = {
        {"/opt/x/prog", "/opt/x/prog.dat"},
        {"/opt/x/prog.bin", "/opt/x/prog.dat"},
        {"/a.b/prog", "/a.b/prog.dat"},
        {"/opt/x/prog.tar.gz", "/opt/x/prog.tar.dat"},
        {"prog", "prog.dat"},
        {".prog", ".prog.dat"},
        {"/opt/x/.hidden", "/opt/x/.dat"},
        {"/opt/x/", "/opt/x/.dat"},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeDatPath(Wide(c.program)), Wide(c.dat)) << c.program;
}

// Which archive a program at `program` gets, by the content of its member "where".
std::string ArchiveOf(const std::string& program) {
    const std::u16string path = Wide(program);
    const std::unique_ptr<si_dir> dir(OpenResourceArchive(path.c_str()));
    if (!dir) return "no archive";
    uint32_t size = 0;
    // "en" reads the member at the root of the archive.
    const std::unique_ptr<unsigned char[]> data = ReadLocalizedFile(dir.get(), "where", "en", size);
    return data ? std::string(reinterpret_cast<const char*>(data.get()), size) : "no member";
}

// The program itself may be any file holding an archive; here a plain zip.
class ResourceArchiveFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = dir_.WriteFile("prog.bin", BuildZip({{"where", "program"}}));
        // Only the path: no ".dat" exists until a test writes one. It has to agree with what
        // MakeDatPath derives from "prog.bin".
        dat_ = dir_.Join("prog.dat");
    }
    void WriteDat(mode_t mode) {
        dir_.WriteFile("prog.dat", BuildZip({{"where", "dat"}}));
        // Set explicitly, because the mode a new file gets depends on the umask.
        ASSERT_EQ(::chmod(dat_.c_str(), mode), 0);
    }
    TempDir dir_;
    std::string program_;
    std::string dat_;
};

TEST_F(ResourceArchiveFilesTest, ADatFileOfTheOwnerReplacesTheProgramsArchive) {
    EXPECT_EQ(ArchiveOf(program_), "program");
    WriteDat(0644);
    EXPECT_EQ(ArchiveOf(program_), "dat");
    // Mode 0400 is accepted too: what matters is who else can write the file, not who can read it.
    WriteDat(0400);
    EXPECT_EQ(ArchiveOf(program_), "dat");
    EXPECT_EQ(OpenResourceArchive(nullptr), nullptr);
}

TEST_F(ResourceArchiveFilesTest, ADatFileOthersCouldHaveWrittenIsIgnored) {
    // Write permission for the group (0664) or for others (0646) is enough by itself to rule the
    // file out. The program's own archive is then used, with no error.
    WriteDat(0664);
    EXPECT_EQ(ArchiveOf(program_), "program");
    WriteDat(0646);
    EXPECT_EQ(ArchiveOf(program_), "program");

    // A symbolic link, even to a good archive.
    const std::string target = dir_.WriteFile("elsewhere.zip", BuildZip({{"where", "link"}}));
    ::unlink(dat_.c_str());
    ASSERT_EQ(::symlink(target.c_str(), dat_.c_str()), 0);
    EXPECT_EQ(ArchiveOf(program_), "program");

    // Not a regular file.
    ::unlink(dat_.c_str());
    // Mode 0755 gives others no write permission, so it is the file type that rules this out.
    ASSERT_EQ(::mkdir(dat_.c_str(), 0755), 0);
    EXPECT_EQ(ArchiveOf(program_), "program");
}

// A second process swaps the trusted ".dat" with an archive that others can write, or with a
// link to one: whatever moment it hits, the archive used is one that passed the checks.
TEST_F(ResourceArchiveFilesTest, ASwappedDatFileIsNeverTakenUnchecked) {
    const std::string untrusted = dir_.WriteFile("untrusted", BuildZip({{"where", "untrusted"}}));
    ASSERT_EQ(::chmod(untrusted.c_str(), 0666), 0);
    const std::string swapped_in = dir_.Join("swapped-in");
    // The first round swaps in a regular file with mode 0666, the second a symbolic link to such a
    // file.
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link" : "writable by others");
        WriteDat(0644);
        if (link) {
            ASSERT_EQ(::symlink(untrusted.c_str(), swapped_in.c_str()), 0);
        } else {
            dir_.WriteFile("swapped-in", BuildZip({{"where", "untrusted"}}));
            ASSERT_EQ(::chmod(swapped_in.c_str(), 0666), 0);
        }
        std::map<std::string, int> seen;
        {
            // The inner scope ends the swapping before the counts are checked and the files
            // removed.
            test_support::EntrySwapper swapper(dat_, swapped_in);
            for (int i = 0; i < 400; ++i) ++seen[ArchiveOf(program_)];
        }
        EXPECT_EQ(seen.count("untrusted"), 0u);
        // Together the two must make up all 400 calls, so "no archive" and "no member" are ruled
        // out as well. How often each appears is left to timing.
        EXPECT_EQ(seen["dat"] + seen["program"], 400);
        // Both names are cleared for the next round, where symlink would fail on an existing one.
        ASSERT_EQ(::unlink(dat_.c_str()), 0);
        ASSERT_EQ(::unlink(swapped_in.c_str()), 0);
    }
}

TEST_F(ResourceArchiveFilesTest, OwnersOtherThanRootOrTheProgramsOwner) {
    // Only root can give files away, so the test is skipped for other users.
    if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    constexpr uid_t kOther = 65534;
    WriteDat(0644);
    // The program still belongs to root here, so the ".dat" has an owner that is neither root nor
    // the program's.
    ASSERT_EQ(::chown(dat_.c_str(), kOther, kOther), 0);
    EXPECT_EQ(ArchiveOf(program_), "program");
    ASSERT_EQ(::chown(program_.c_str(), kOther, kOther), 0);  // now both belong to one user
    EXPECT_EQ(ArchiveOf(program_), "dat");
    // Root's file is accepted even though the program belongs to someone else.
    ASSERT_EQ(::chown(dat_.c_str(), 0, 0), 0);
    EXPECT_EQ(ArchiveOf(program_), "dat");
}

TEST_F(ResourceArchiveFilesTest, AUsedDatFileWithoutAnArchiveGivesNone) {
    // Once the ".dat" has passed the checks it is final: its broken content does not lead back to
    // the program's archive, although that one is intact.
    dir_.WriteFile("prog.dat", "not a zip archive, only text");
    EXPECT_EQ(ArchiveOf(program_), "no archive");
    // Without either file there is no archive; without the program the ".dat" still serves.
    ::unlink(dat_.c_str());
    ::unlink(program_.c_str());
    EXPECT_EQ(ArchiveOf(program_), "no archive");
    WriteDat(0644);
    // Without the program there is no second owner to compare with, so only a file of root is
    // accepted, and the check makes sense only when the test runs as root.
    if (::geteuid() == 0) {
        EXPECT_EQ(ArchiveOf(program_), "dat");  // root owns it, as it owns every file here
    }
}

TEST(ResourceArchiveTest, NamesWithBytesThatAreNotUtf8) {
    TempDir dir;
    // The byte 0xE9 followed by '/' is not valid UTF-8.
    ASSERT_EQ(::mkdir(dir.Join("caf\xe9").c_str(), 0755), 0);
    dir.WriteFile("caf\xe9/prog", BuildZip({{"where", "program"}}));
    dir.WriteFile("caf\xe9/prog.dat", BuildZip({{"where", "dat"}}));
    // The 16-bit path must turn back into the same bytes when the archive is opened. If the odd
    // byte were lost, neither file would be found.
    const std::u16string path = FileNameFromSystem(dir.Join("caf\xe9/prog").c_str());
    const std::unique_ptr<si_dir> archive(OpenResourceArchive(path.c_str()));
    ASSERT_TRUE(archive);
    uint32_t size = 0;
    const std::unique_ptr<unsigned char[]> data =
        ReadLocalizedFile(archive.get(), "where", "en", size);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), size), "dat");
}

// Runs several look-ups in one process and returns their output in the order of the arguments.
// LANG and a missing language file fix the child's language at "en", whatever the machine uses.
std::string RunLookups(const std::string& program, const std::vector<std::string>& args) {
    test_support::RunOptions options;
    options.set_env["LANG"] = "en_US.UTF-8";
    options.set_env["VELTRAN_TEST_I18N"] = "/nonexistent/i18n";
    const test_support::RunResult result = test_support::RunProgram(program, args, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
}

// A real program finds its resources in a ".dat" beside it and in its own ".zip" section.
TEST(ResourceArchiveTest, ProgramsFindTheirResources) {
    TempDir dir;
    const std::string zip = BuildZip({{"where", "section"},
                                      {"locales", "en,de,ru"},
                                      {"install.xml", "<install/>"},
                                      {"coll_root.res", std::string(30, 'r')},
                                      {"icudt38l.dat", std::string(24, 'd')},
                                      {"short.res", std::string(23, 's')}});
    const std::string with_section =
        test_support::CopyProgram(dir, "resource_helper", "section_prog", zip);
    // Seven look-ups give seven lines. "INSTALL.XML" finds "install.xml", so case is ignored, and
    // "gone" gives "none".
    EXPECT_EQ(RunLookups(with_section, {"root", "read", "where", "open", "install.xml", "openw",
                                        "INSTALL.XML", "open", "gone", "locales", "catalog"}),
              "archive\nsection\n<install/>\n<install/>\nnone\nen|de|ru|\nen\n");
    // The ICU names are mapped to members: "./icudt38l/coll/root.res" becomes "coll_root.res",
    // with the prefix dropped and '/' turned into '_'. An absolute path, a missing member and the
    // wrong ending ".datx" are refused. So is "short.res", although it exists: its 23 bytes are
    // too few, while 24 pass.
    EXPECT_EQ(
        RunLookups(with_section, {"icu", "./icudt38l/coll/root.res", "icu", "./icudt38l.dat", "icu",
                                  "/usr/share/icudt38l.dat", "icu", "./icudt38l/short.res", "icu",
                                  "./icudt38l/missing.res", "icu", "./icudt38l.datx"}),
        "30 " + std::string(30, 'r') + "\n24 " + std::string(24, 'd') +
            "\nrefused\nrefused\nrefused\nrefused\n");

    // The ".dat" beside the program comes first, although the program carries an archive.
    dir.WriteFile("section_prog.dat", BuildZip({{"where", "dat"}}));
    // The ".dat" replaces the section as a whole. "locales" exists only in the section and is no
    // longer found.
    EXPECT_EQ(RunLookups(with_section, {"read", "where", "read", "locales"}), "dat\nnone\n");

    const std::string plain = test_support::CopyProgram(dir, "resource_helper", "plain_prog");
    // Without any archive the catalog is still "en", and the list of locales is an empty line.
    EXPECT_EQ(RunLookups(plain, {"root", "read", "where", "catalog", "locales"}),
              "no archive\nnone\nen\n\n");
    dir.WriteFile("plain_prog.dat", BuildZip({{"where", "dat only"}}));
    // A program without a section of its own can live on the ".dat" alone.
    EXPECT_EQ(RunLookups(plain, {"root", "read", "where"}), "archive\ndat only\n");
}

}  // namespace
}  // namespace Common
