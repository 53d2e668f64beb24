/*
 * Checks how a data file is looked up and copied to a target directory: from the resource archive
 * first, then from the packages bundle, which is either a plain zip or a zip behind a shell
 * header. The fixture points the driver's options at a temporary directory and turns each outcome,
 * content or error, into one string that a test can compare. A bundle with a shell header has to
 * match the size and MD5 it states, and the result is remembered by path, so cases that need a
 * fresh check use a new file name. The last tests cover the copy itself: unwritable targets,
 * entries already standing under the name, and damaged data.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/installer_errors.h"
#include "tests/linux_install/driver/services/shell_bundle.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildZip;
using test_support::Md5Text;
using test_support::ShellBundle;
using test_support::TempDir;

// Each test starts with an empty target directory inside its temporary directory, and chooses its
// sources with UseResourceArchive and UseBundle.
class ExtractDataFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        target_ = dir_.Join("target");
        ASSERT_EQ(mkdir(target_.c_str(), 0755), 0);
        Options::tmpDir = dir_.path().c_str();
    }

    // Extracts `name` and returns the copy's content, or the text of the error it threw.
    std::string Extract(const char* name, const char* target = nullptr) {
        // The class name goes in front of the text, so one comparison checks both which error was
        // thrown and what it says. Without a `target` the copy takes the name of the data file.
        try {
            const std::string path = ExtractDataFile(target_.c_str(), name, target);
            // A function that returns a value cannot use the ASSERT macros, so a wrong path is
            // reported and the copy is still read.
            EXPECT_EQ(path, target_ + "/" + (target ? target : name));
            return test_support::ReadFileOrDie(path);
        } catch (const NoResourceError& error) {
            return std::string("NoResourceError ") + error.GetDescription();
        } catch (const FatalError& error) {
            return std::string("FatalError ") + error.GetDescription();
        }
    }

    void UseBundle(const std::string& bytes, const std::string& name = "bundle") {
        // The option holds a bare pointer into bundle_. Assigning bundle_ may invalidate the old
        // pointer, so both are always changed together.
        bundle_ = dir_.WriteFile(name, bytes);
        Options::packagesBundle = bundle_.c_str();
    }

    test_support::FakeDriverScope driver_;
    TempDir dir_;
    std::string target_;
    std::string bundle_;
};

TEST_F(ExtractDataFileTest, TheResourceArchiveComesFirst) {
    ASSERT_TRUE(test_support::UseResourceArchive(
        BuildZip({{"def_config", "archive rules"}, {"rpmrc", "archive rpmrc"}})));
    // A bundle that would fail its check is never opened for a file the archive holds.
    UseBundle(ShellBundle(BuildZip({{"def_config", "bundle rules"}}), std::string(32, '0')));
    // The same name has different content in the two sources, so the text tells which one was
    // used.
    EXPECT_EQ(Extract("def_config"), "archive rules");
    EXPECT_EQ(Extract("rpmrc", "rpmrc.copy"), "archive rpmrc");
}

TEST_F(ExtractDataFileTest, MissingFilesComeFromTheBundle) {
    // Large enough to show that a member is copied whole and not just up to a first block.
    const std::string rpm(300000, 'r');
    // Stored, so that the zip is larger than the 4096 bytes of a header.
    const std::string zip =
        BuildZip({{"blkshot26_modules.lst", "3.10.0-862.el7.x86_64\n"}, {"agent.rpm", rpm, 0}});
    struct Case {
        const char* kind;
        std::string bytes;
    };
    const Case cases[] = {
        {"plain zip", zip},
        {"behind a shell header", ShellBundle(zip)},
    };
    for (const Case& c : cases) {
        // The kind doubles as the file name, which gives each bundle its own path and so its own
        // check.
        UseBundle(c.bytes, c.kind);
        EXPECT_EQ(Extract("blkshot26_modules.lst"), "3.10.0-862.el7.x86_64\n") << c.kind;
        EXPECT_TRUE(Extract("agent.rpm") == rpm) << c.kind;
        EXPECT_EQ(Extract("other.rpm"), "NoResourceError Data file other.rpm is not found.");
    }
}

TEST_F(ExtractDataFileTest, WithoutABundleAMissingFileIsNotFound) {
    test_support::LogCapture log;
    EXPECT_EQ(Extract("def_config"), "NoResourceError Data file def_config is not found.");
    // The text of the error is also logged, exactly once.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Data file def_config is not found."});
    // A bundle that cannot be opened or read as a zip leaves the file not found as well.
    Options::packagesBundle = "/nonexistent/bundle";
    EXPECT_EQ(Extract("def_config"), "NoResourceError Data file def_config is not found.");
    // At 5,000 bytes the file is longer than the 4,096-byte header, so the header can be read in
    // full. It is neither a zip nor a shell bundle, and the file is reported as not found instead
    // of the bundle as invalid.
    UseBundle(std::string(5000, 'x'));
    EXPECT_EQ(Extract("def_config"), "NoResourceError Data file def_config is not found.");
}

TEST_F(ExtractDataFileTest, ShellBundlesMustPassTheirCheck) {
    const std::string zip = BuildZip({{"def_config", "rules"}});
    const std::string md5 = Md5Text(zip);
    std::string upper = md5;
    for (char& c : upper) c = static_cast<char>(toupper(c));
    // Edits one piece of a good bundle. `from` must occur in it: find would otherwise return npos,
    // and replace would throw std::out_of_range.
    const auto changed = [&](const std::string& from, const std::string& to) {
        std::string bytes = ShellBundle(zip);
        bytes.replace(bytes.find(from), from.size(), to);
        return bytes;
    };
    // A good zip of 3,000 bytes: shorter than the header a check reads.
    const std::string frame = BuildZip({{"def_config", "rules"}, {"pad", "", 0}});
    // The pad is stored without compression, so each byte of it adds one byte to the archive. The
    // frame with an empty pad gives the fixed part, and 3000 - frame.size() bytes fill the rest.
    const std::string small =
        BuildZip({{"def_config", "rules"}, {"pad", std::string(3000 - frame.size(), 'p'), 0}});
    ASSERT_EQ(small.size(), 3000u);
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;  // with <path> for the bundle's path
    };
    // The digest is compared with case, so even the right one in capitals is refused. Where a
    // header field is missing or the data size is 0, the message names no digests.
    const Case cases[] = {
        {"upper", ShellBundle(zip, upper),
         "File <path> has invalid content. MD5 is " + md5 + " but must be " + upper + "."},
        {"wrong", ShellBundle(zip, std::string(32, 'a')),
         "File <path> has invalid content. MD5 is " + md5 + " but must be " + std::string(32, 'a') +
             "."},
        {"no_offset", changed("let INSTALLER_SIZE=", "set INSTALLER_SIZE="),
         "File <path> has invalid content."},
        {"no_data_size", changed("let INSTALLER_DATA_SIZE=", "let INSTALLER_BYTES="),
         "File <path> has invalid content."},
        {"zero_data_size", changed("DATA_SIZE=" + std::to_string(zip.size()), "DATA_SIZE=0"),
         "File <path> has invalid content."},
        {"no_md5", changed("_MD5=", "_SUM="), "File <path> has invalid content."},
        {"small", small, "Read <path> error."},
    };
    for (const Case& c : cases) {
        UseBundle(c.bytes, c.name);
        std::string expected = "FatalError " + c.text;
        // The path is known only once UseBundle has written the file, so the 6 characters of the
        // placeholder are swapped here.
        expected.replace(expected.find("<path>"), 6, bundle_);
        EXPECT_EQ(Extract("def_config"), expected) << c.name;
    }
}

TEST_F(ExtractDataFileTest, ABundleIsCheckedOncePerRun) {
    const std::string bytes = ShellBundle(BuildZip({{"a.rpm", "A"}, {"b.rpm", "B"}}));
    UseBundle(bytes);
    EXPECT_EQ(Extract("a.rpm"), "A");
    // The header now names a wrong digest; the bundle is not hashed again.
    std::string changed = bytes;
    // The digest starts 5 characters after the match, past MD5=" itself. 32 characters replace 32,
    // so the offset and size in the header still fit and only the digest is wrong.
    changed.replace(changed.find("MD5=\"") + 5, 32, std::string(32, 'f'));
    // Written under the same name without UseBundle, so the path in the option stays as it was
    // when the bundle passed.
    dir_.WriteFile("bundle", changed);
    EXPECT_EQ(Extract("b.rpm"), "B");
    // Another path is checked anew.
    UseBundle(changed, "copy");
    EXPECT_NE(Extract("b.rpm").find("has invalid content. MD5 is"), std::string::npos);
}

TEST_F(ExtractDataFileTest, TargetsThatCannotBeWrittenFail) {
    ASSERT_TRUE(test_support::UseResourceArchive(BuildZip({{"def_config", "rules"}})));
    const std::string missing = dir_.Join("missing");
    try {
        // Called directly because Extract always uses target_, which exists.
        ExtractDataFile(missing.c_str(), "def_config", nullptr);
        FAIL() << "no error";
    } catch (const NoResourceError&) {
        FAIL() << "the wrong class";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.GetDescription()),
                  "Create temp file " + missing + "/def_config error.");
    }
}

// The temporary directory is shared: whatever stands under the copy's name beforehand (a link,
// a hard link to another file, a stale copy) is replaced by a new file, never written through.
TEST_F(ExtractDataFileTest, PlantedEntriesAreReplacedNotWrittenThrough) {
    ASSERT_TRUE(test_support::UseResourceArchive(BuildZip({{"def_config", "rules"}})));
    const std::string victim = dir_.WriteFile("victim", "precious");
    const std::string absent = dir_.Join("absent");
    ASSERT_EQ(symlink(victim.c_str(), (target_ + "/def_config").c_str()), 0);
    ASSERT_EQ(symlink(absent.c_str(), (target_ + "/dangling").c_str()), 0);
    ASSERT_EQ(link(victim.c_str(), (target_ + "/hard").c_str()), 0);
    // Longer than the 5 bytes of "rules", so writing over it without truncation would leave old
    // bytes at the end.
    dir_.WriteFile("target/stale", std::string(100, 's'));
    for (const char* name : {"def_config", "dangling", "hard", "stale"}) {
        EXPECT_EQ(Extract("def_config", name), "rules") << name;
        struct stat status;
        // lstat looks at the entry itself; stat would follow a surviving link and report the
        // regular file behind it. A link count of 1 shows that the copy no longer shares its file
        // with the victim.
        ASSERT_EQ(lstat((target_ + "/" + name).c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode)) << name;
        EXPECT_EQ(status.st_nlink, 1u) << name;
    }
    EXPECT_EQ(test_support::ReadFileOrDie(victim), "precious");
    struct stat status;
    // A write through the dangling link would have created this file.
    EXPECT_NE(lstat(absent.c_str(), &status), 0);
    // A directory under the name cannot be replaced.
    ASSERT_EQ(mkdir((target_ + "/taken").c_str(), 0755), 0);
    EXPECT_EQ(Extract("def_config", "taken"),
              "FatalError Create temp file " + target_ + "/taken error.");
}

// A member whose data do not match their CRC fails the copy, and no half copy stays.
TEST_F(ExtractDataFileTest, AFailedCopyLeavesNothingBehind) {
    const std::string data(200000, 'd');
    std::string zip = BuildZip({{"broken.rpm", data, 0}});
    // The member is stored, so its data can be found as they are. One byte changes and the length
    // stays, so only the CRC can show the damage.
    zip[zip.find(data) + 150000] = 'X';
    // A plain zip has no digest to check beforehand, so the damage comes to light only during the
    // copy.
    UseBundle(zip);
    EXPECT_EQ(Extract("broken.rpm"), "FatalError Copy file error, please check free space on \"" +
                                         dir_.path() + "\" and root(/).");
    struct stat status;
    EXPECT_NE(stat((target_ + "/broken.rpm").c_str(), &status), 0);
}

}  // namespace
