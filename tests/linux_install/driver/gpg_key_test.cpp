/*
 * Runs InstallGpgKey against a throw-away system root and checks the key file, its mode and the
 * logged messages. The key comes from "gpg_public_key.txt" in a resource archive that the fixture
 * builds and puts in use before each test. Each test then prepares the key folder, or leaves it
 * out, before the call: a key already there, a dangling link or a damaged archive must each end in
 * a defined state.
 */
#include "linux_install/driver/gpg_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "linux_install/engine/installer_detail.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildZip;

const char kKey[] =
    "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQGNBF\n-----END PGP PUBLIC KEY BLOCK-----\n";

class InstallGpgKeyTest : public testing::Test {
protected:
    void SetUp() override {
        Engine::detail::SetSystemRootForTesting(root_.path());
        ASSERT_TRUE(test_support::UseResourceArchive(BuildZip({{"gpg_public_key.txt", kKey}})));
    }
    void TearDown() override { Engine::detail::SetSystemRootForTesting(""); }

    // Not part of SetUp, because one test needs the folder to be absent. "mkdir -p" makes all
    // three levels at once.
    void MakeKeyFolder() const {
        ASSERT_EQ(system(("mkdir -p '" + root_.Join("etc/pki/rpm-gpg") + "'").c_str()), 0);
    }

    test_support::FakeDriverScope driver_;
    test_support::TempDir root_;
    // Built from root_, so it has to stay declared after it: members are initialized in the order
    // of their declaration.
    const std::string key_ = root_.Join("etc/pki/rpm-gpg/RPM-GPG-KEY-Veltran");
};

TEST_F(InstallGpgKeyTest, TheKeyGoesWhereRpmLooksForIt) {
    MakeKeyFolder();
    test_support::LogCapture log;
    InstallGpgKey();
    EXPECT_EQ(test_support::ReadFileOrDie(key_), kKey);
    struct stat status;
    ASSERT_EQ(stat(key_.c_str(), &status), 0);
    // The mask drops the file type and keeps the permission bits along with setuid, setgid and
    // sticky, so none of those three may be set either.
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"GPG key installed."});
    // A key that is there already is left as it is.
    test_support::LogCapture again;
    root_.WriteFile("etc/pki/rpm-gpg/RPM-GPG-KEY-Veltran", "the machine's own");
    InstallGpgKey();
    EXPECT_EQ(test_support::ReadFileOrDie(key_), "the machine's own");
    EXPECT_TRUE(again.Messages().empty());
}

TEST_F(InstallGpgKeyTest, WithoutTheKeyFolderNothingIsInstalled) {
    test_support::LogCapture log;
    InstallGpgKey();
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_TRUE(test_support::ListDirectory(root_.path()).empty());
}

// A key that is cut short is neither left in place nor reported as installed.
TEST_F(InstallGpgKeyTest, AKeyNotWrittenWholeIsNotInstalled) {
    MakeKeyFolder();
    const std::string data(200000, 'k');
    std::string zip = BuildZip({{"gpg_public_key.txt", data, 0}});
    // The entry's data can be found in the archive as plain bytes, and one byte of it is changed
    // after the archive was built. The checksum stored with the entry no longer matches, and the
    // damage lies 150000 bytes into 200000, well after the copy has begun.
    zip[zip.find(data) + 150000] = 'X';
    ASSERT_TRUE(test_support::UseResourceArchive(zip));
    test_support::LogCapture log;
    InstallGpgKey();
    EXPECT_TRUE(test_support::ListDirectory(root_.Join("etc/pki/rpm-gpg")).empty());
    const std::vector<std::string> messages = log.Messages();
    ASSERT_FALSE(messages.empty());
    const std::string begin = "Cannot copy gpg_public_key.txt to " + key_ + ": ";
    // Compares only the beginning of the message, since the reason after the colon is left open.
    EXPECT_EQ(messages[0].compare(0, begin.size(), begin), 0) << messages[0];
    for (const std::string& message : messages) EXPECT_NE(message, "GPG key installed.");
}

// A dangling link under the key's name is replaced, never written through.
TEST_F(InstallGpgKeyTest, ALinkInTheWayIsReplaced) {
    MakeKeyFolder();
    const std::string absent = root_.Join("absent");
    ASSERT_EQ(symlink(absent.c_str(), key_.c_str()), 0);
    InstallGpgKey();
    struct stat status;
    // lstat looks at the name itself. stat would follow a link and could not tell a link from the
    // regular file expected here.
    ASSERT_EQ(lstat(key_.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_NE(access(absent.c_str(), F_OK), 0);
}

}  // namespace
