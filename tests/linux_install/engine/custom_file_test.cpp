/*
 * Checks the files that the installer places beside the packages: plain entries, which only make
 * their directory and later delete a named file, and resources, which are copied out of an
 * archive. An entry can be written to XML and read back, and since such records decide what is
 * deleted, removal first checks directory and name. The failure cases compare the text of the
 * thrown FileError and look at what is left on disk.
 */
#include "linux_install/engine/custom_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/xml/xml_tag.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/engine/custom_file_resource.h"
#include "linux_install/engine/installer_errors.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildZip;
using test_support::ReadFileOrDie;
using test_support::TempDir;

std::u16string Wide(const std::string& text) { return Common::U16StringFromUtf8(text.c_str()); }

bool Exists(const std::string& path) {
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// The description of the FileError that `install` throws, or "none".
template <typename Action>
std::string FileErrorOf(Action install) {
    // Only FileError is turned into text; any other exception leaves the helper and fails the
    // test.
    try {
        install();
    } catch (const FileError& error) {
        return error.GetDescription();
    }
    return "none";
}

class CustomFileTest : public ::testing::Test {
protected:
    test_support::FakeDriverScope driver_;
    TempDir dir_;
};

TEST_F(CustomFileTest, APlainFileMakesItsDirectoryAndIsRemovedAgain) {
    const std::string nested = dir_.Join("a/b/uninstall");
    CustomFile file(Wide(nested), u"uninstall");
    // Install makes the missing parents as well, but no file: the directory is still empty
    // afterwards. The file itself is written by the test below.
    file.Install();
    struct stat status;
    ASSERT_EQ(stat(nested.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_TRUE(test_support::ListDirectory(nested).empty());

    dir_.WriteFile("a/b/uninstall/uninstall", "#!/bin/sh\n");
    dir_.WriteFile("a/b/uninstall/other", "stays");
    // Only the named file goes. The directory stays, since it still holds "other".
    file.Remove();
    EXPECT_EQ(test_support::ListDirectory(nested), std::vector<std::string>{"other"});
    // Missing files and directories are no error.
    file.Remove();
    CustomFile(Wide(dir_.Join("missing")), u"x").Remove();
}

TEST_F(CustomFileTest, TheXmlFormKeepsDirectoryAndName) {
    const CustomFileResource resource(u"/usr/lib/V/P/uninstall", u"rpmrc", u"");
    const std::unique_ptr<Common::XmlTag> element = resource.ToXml();
    EXPECT_EQ(element->Name, "custom-file");
    // The default "?" tells an attribute that is absent from one that is present but empty.
    EXPECT_EQ(element->GetAttribute("dir", u"?"), u"/usr/lib/V/P/uninstall");
    EXPECT_EQ(element->GetAttribute("name", u"?"), u"rpmrc");

    const std::unique_ptr<CustomFile> back = CreateCustomFileFromXml(*element);
    EXPECT_EQ(back->GetDir(), u"/usr/lib/V/P/uninstall");
    EXPECT_EQ(back->GetName(), u"rpmrc");
    // An element without attributes still gives an object, with both parts empty. Such a path is
    // not deletable, as the cases of the next test show.
    const std::unique_ptr<CustomFile> empty =
        CreateCustomFileFromXml(Common::XmlTag("custom-file"));
    EXPECT_EQ(empty->GetDir(), u"");
    EXPECT_EQ(empty->GetName(), u"");
}

// Records come from "uninstall.xml" on disk: only a plain name in an absolute directory without
// ".." parts is deleted.
TEST_F(CustomFileTest, OnlyPlainNamesInAbsoluteDirectoriesAreDeleted) {
    dir_.WriteFile("victim", "kept");
    dir_.WriteFile("x..y", "removed");
    const std::string base = dir_.path();
    struct Case {
        std::string dir;
        std::string name;
        bool removed;
    };
    // The check goes by the text of the path, not by where it leads: base plus "/../" plus its own
    // last part names the same directory, yet is refused. "x..y" is accepted because its dots are
    // inside a longer name and do not form a ".." part.
    const Case cases[] = {
        {base, "victim/", false},
        {base + "/sub/..", "victim", false},
        {base + "/../" + base.substr(base.rfind('/') + 1), "victim", false},
        {base.substr(1), "victim", false},  // relative
        {"", "victim", false},
        {base, "..", false},
        {base, ".", false},
        {base, "", false},
        {base + "/sub", "../victim", false},
        {base + "/", "x..y", true},
    };
    for (const Case& c : cases) {
        test_support::LogCapture log;
        CustomFile file(Wide(c.dir), Wide(c.name));
        EXPECT_EQ(file.HasDeletablePath(), c.removed) << c.dir << " " << c.name;
        file.Remove();
        if (!c.removed) {
            // A refusal throws nothing; it leaves exactly one message in the log and the file in
            // place.
            ASSERT_EQ(log.Messages().size(), 1u) << c.dir << " " << c.name;
            EXPECT_NE(log.Messages()[0].find("is not removed"), std::string::npos);
        }
    }
    EXPECT_EQ(ReadFileOrDie(dir_.Join("victim")), "kept");
    EXPECT_FALSE(Exists(dir_.Join("x..y")));
}

TEST_F(CustomFileTest, ResourcesAreCopiedUnderTheirInstalledName) {
    const std::string data(10000, 'p');  // more than one chunk
    ASSERT_TRUE(test_support::UseResourceArchive(
        BuildZip({{"rpmrc", "rpm rc"}, {"libpopt.so", data}, {"def_config", "rules"}})));
    const std::u16string target = Wide(dir_.Join("uninstall"));
    CustomFileResource rpmrc(target, u"rpmrc", u"");
    // The third argument is the name on disk; when it is empty, as for rpmrc, the resource's own
    // name is used.
    CustomFileResource popt(target, u"libpopt.so", u"libpopt.so.0");
    EXPECT_EQ(rpmrc.GetName(), u"rpmrc");
    EXPECT_EQ(popt.GetName(), u"libpopt.so.0");
    rpmrc.Install();
    popt.Install();
    EXPECT_EQ(ReadFileOrDie(dir_.Join("uninstall/rpmrc")), "rpm rc");
    // Compared inside EXPECT_TRUE, so that a failure does not print 10000 characters twice.
    EXPECT_TRUE(ReadFileOrDie(dir_.Join("uninstall/libpopt.so.0")) == data);
    // An older file is replaced.
    dir_.WriteFile("uninstall/def_config", std::string(500, 'o'));
    // The old file has 500 bytes and the new one 5, so a copy that did not cut the old content off
    // would leave 495 bytes behind.
    CustomFileResource(target, u"def_config", u"").Install();
    EXPECT_EQ(ReadFileOrDie(dir_.Join("uninstall/def_config")), "rules");
    // Removal uses the installed name, libpopt.so.0, not the name in the archive.
    popt.Remove();
    EXPECT_EQ(test_support::ListDirectory(dir_.Join("uninstall")),
              (std::vector<std::string>{"def_config", "rpmrc"}));
}

TEST_F(CustomFileTest, ResourceFailuresAreFileErrors) {
    std::string damaged = BuildZip({{"macros", std::string(50000, 'm'), 0}, {"rpmrc", "rc"}});
    // The entry is stored uncompressed, otherwise its text could not be found in the archive. One
    // byte changed at offset 40000 breaks the checksum, which covers the whole entry, so a good
    // part of the data may already be written when the damage shows.
    damaged[damaged.find(std::string(50000, 'm')) + 40000] = 'X';
    ASSERT_TRUE(test_support::UseResourceArchive(damaged));
    const std::string target = dir_.Join("uninstall");

    // The directory is made before the resource is looked for.
    EXPECT_EQ(FileErrorOf([&] { CustomFileResource(Wide(target), u"libnewt.so", u"").Install(); }),
              "Data file libnewt.so not found");
    EXPECT_TRUE(Exists(target));
    // A resource that fails its check leaves no cut copy.
    EXPECT_EQ(FileErrorOf([&] { CustomFileResource(Wide(target), u"macros", u"").Install(); }),
              "Cannot write output file: macros");
    EXPECT_TRUE(test_support::ListDirectory(target).empty());
    // A directory in the copy's place.
    ASSERT_EQ(mkdir(dir_.Join("uninstall/rc").c_str(), 0755), 0);
    EXPECT_EQ(FileErrorOf([&] { CustomFileResource(Wide(target), u"rpmrc", u"rc").Install(); }),
              "Cannot create output file: rpmrc");
    // A file where the directory should be.
    const std::string blocked = dir_.WriteFile("blocked", "");
    // The directory cannot be made because a file has its name; this surfaces as the same error as
    // an output file that cannot be created.
    EXPECT_EQ(FileErrorOf([&] { CustomFileResource(Wide(blocked), u"rpmrc", u"").Install(); }),
              "Cannot create output file: rpmrc");
}

}  // namespace
