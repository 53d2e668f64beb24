/*
 * Checks the uninstall record, uninstall.xml, which lists packages, registry values and custom
 * files. UpdateUninstallXml creates the record from an InstallTransaction or merges the
 * transaction into an existing one, and SplitUninstallDocument moves packages out of a parsed
 * record into a second one. The fixture keeps a pool of packages in a PackageManager;
 * Transaction() builds the inputs from it and Record() reads the result back. The last test kills
 * a helper process while it writes and checks which record is left.
 */
#include "linux_install/engine/uninstall_xml.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/xml/xml_tag.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/engine/custom_file.h"
#include "linux_install/engine/install_method.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_manager.h"
#include "tests/linux_install/engine/recording_descriptor_calls.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xml_trees.h"

extern char** environ;

namespace {

using test_support::DescribeTree;
using test_support::ParseXml;
using test_support::ReadFileOrDie;
using test_support::TempDir;

std::u16string Wide(const std::string& text) { return Common::U16StringFromUtf8(text.c_str()); }

// The record of an install run never asks its method anything.
class UnusedMethod : public InstallMethod {
public:
    // A virtual call in a constructor goes to the class under construction, so this runs the empty
    // Init() below.
    UnusedMethod() { Init(); }
    // ADD_FAILURE marks the test as failed without stopping it, so the code under test runs on
    // after an unexpected call.
    void Install(Package&, rpmProgress*, const bool*) override { ADD_FAILURE() << "Install"; }
    void Remove(Package&) override { ADD_FAILURE() << "Remove"; }
    bool IsInstalled(const std::string&) override {
        ADD_FAILURE() << "IsInstalled";
        return false;
    }

protected:
    void Init() override {}
};

// agent depends on core, which is in the pool, and on libc.so.6, which is not, so both kinds of
// dependency reach the record.
const char kPool[] =
    "<r>"
    "<package name=\"core\" version=\"12.5\" release=\"9\"/>"
    "<package name=\"agent\" version=\"12.5\" release=\"3\">"
    "<dependency name=\"core\"/><dependency name=\"libc.so.6\"/></package>"
    "<package name=\"extra\" version=\"1.0\" release=\"1\"/>"
    "</r>";

class UninstallXmlTest : public ::testing::Test {
protected:
    UninstallXmlTest() : dir_(Wide(tmp_.Join("uninstall"))) {
        // UpdateUninstallXml does not create the directory: the failure test gets a FileError for
        // one that is missing.
        mkdir(tmp_.Join("uninstall").c_str(), 0755);
        manager_->LoadDescriptions(*ParseXml(kPool));
    }

    // A transaction of the pool's packages in this order, with the uninstaller's files.
    std::unique_ptr<InstallTransaction> Transaction(const std::vector<std::string>& names,
                                                    const std::vector<std::u16string>& files) {
        auto transaction =
            std::make_unique<InstallTransaction>(manager_, std::make_shared<UnusedMethod>(), false);
        for (const std::string& name : names) transaction->AddPackage(*Find(name));
        for (const std::u16string& file : files)
            transaction->AddCustomFile(
                std::make_unique<CustomFile>(u"/usr/lib/V/K/uninstall", file));
        return transaction;
    }

    Package* Find(const std::string& name) {
        Package* package = manager_->GetPackages().Find(name);
        EXPECT_NE(package, nullptr) << name;
        return package;
    }

    // Returns the raw content, so comparisons also cover the byte order mark, line ends and
    // indentation.
    std::string Record() const { return ReadFileOrDie(tmp_.Join("uninstall/uninstall.xml")); }

    test_support::FakeDriverScope driver_;
    // dir_ is initialised from tmp_, and members are built in the order of their declaration, so
    // tmp_ has to stay above dir_.
    TempDir tmp_;
    std::u16string dir_;
    std::shared_ptr<PackageManager> manager_ = std::make_shared<PackageManager>();
};

TEST(UninstallDirTest, TheDirectoryFollowsBrandProductAndKind) {
    struct Case {
        const char16_t* brand;
        std::vector<uint32_t> keys;
        std::u16string directory;
    };
    const Case cases[] = {
        {u"Veltran", {kProductShortName}, u"/usr/lib/Veltran/Keepwell/uninstall"},
        {u"Veltran",
         {kProductShortName, kProductPdbInstaller},
         u"/usr/lib/Veltran/Keepwell/uninstall.pdb"},
        {nullptr, {kProductShortName}, u"/usr/lib//Keepwell/uninstall"},
        {u"Veltran", {}, u"/usr/lib/Veltran//uninstall"},
    };
    for (const Case& c : cases) {
        ProductInfoTexts info{{kProductName, u"Keepwell Agent"}};
        // The map holds just the full name and the listed keys. The path uses the short name,
        // "Keepwell", and not "Keepwell Agent"; a null brand or an absent short name leaves its
        // part of the path empty, which gives the double slash. With the kProductPdbInstaller key
        // present the last part becomes uninstall.pdb.
        for (uint32_t key : c.keys) info[key] = key == kProductShortName ? u"Keepwell" : u"";
        EXPECT_EQ(GetUninstallDir(c.brand, info), c.directory);
    }
}

TEST_F(UninstallXmlTest, AFirstInstallWritesTheWholeRecord) {
    const auto transaction = Transaction({"core", "agent"}, {u"uninstall-bin", u"uninstall.xml"});
    transaction->LoadFromXml(*ParseXml(
        "<r><reg-value><root>LOCAL_MACHINE</root><key>Software\\Veltran\\A</key><name>N</name>"
        "<value>1</value><overwrite>1</overwrite><type>string</type></reg-value></r>"));
    // No record exists yet, so this creates one. core is added first and agent is then put in
    // front of it, which turns the package order around, while the custom files keep the order of
    // the transaction.
    UpdateUninstallXml(*transaction, dir_);
    // Attributes are expected as name, release, version, although the pool gives the version
    // before the release.
    EXPECT_EQ(Record(),
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
              "<install-transaction>\r\n"
              "\t<package name=\"agent\" release=\"3\" version=\"12.5\">\r\n"
              "\t\t<dependency name=\"core\" />\r\n"
              "\t\t<dependency name=\"libc.so.6\" />\r\n"
              "\t</package>\r\n"
              "\t<package name=\"core\" release=\"9\" version=\"12.5\" />\r\n"
              "\t<reg-value>\r\n"
              "\t\t<root>LOCAL_MACHINE</root>\r\n"
              "\t\t<key>Software\\Veltran\\A</key>\r\n"
              "\t\t<name>N</name>\r\n"
              "\t\t<value>1</value>\r\n"
              "\t\t<overwrite>1</overwrite>\r\n"
              "\t\t<type>string</type>\r\n"
              "\t</reg-value>\r\n"
              "\t<custom-file dir=\"/usr/lib/V/K/uninstall\" name=\"uninstall-bin\" />\r\n"
              "\t<custom-file dir=\"/usr/lib/V/K/uninstall\" name=\"uninstall.xml\" />\r\n"
              "</install-transaction>\r\n");
    struct stat status;
    ASSERT_EQ(stat(tmp_.Join("uninstall/uninstall.xml").c_str(), &status), 0);
    // The mode is set with fchmod, as the recorded calls in a later test show, so the umask does
    // not narrow it.
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    // The temporary copy, uninstall.xml.tmp, must not be left next to the record.
    EXPECT_EQ(test_support::ListDirectory(tmp_.Join("uninstall")),
              std::vector<std::string>{"uninstall.xml"});
    // A missing record is reported as null and not as an exception.
    EXPECT_NE(OpenUninstallXml(dir_), nullptr);
    EXPECT_EQ(OpenUninstallXml(Wide(tmp_.Join("missing"))), nullptr);
}

// Only elements of the same kind match; a new version replaces the element in its place, the
// same version keeps the old one, new packages go first, new custom files last.
TEST_F(UninstallXmlTest, AnUpgradeIsMergedIntoTheRecord) {
    // agent goes from 12.0 to 12.5 and gets the new dependency list with it. core is 12.5 on both
    // sides, so the record keeps release 7 and not the pool's 9. The custom file named agent must
    // not be taken for the package of that name, and gone stays although the transaction does not
    // mention it.
    const std::string old_record =
        "<install-transaction>"
        "<custom-file dir=\"/usr/lib/V/K/uninstall\" name=\"agent\"/>"
        "<package name=\"agent\" version=\"12.0\" release=\"1\"><dependency name=\"core\"/>"
        "</package>"
        "<package name=\"core\" version=\"12.5\" release=\"7\"/>"
        "<package name=\"gone\" version=\"1\" release=\"1\"/>"
        "<reg-value><root>CURRENT_USER</root><key>K</key></reg-value>"
        "<custom-file dir=\"/usr/lib/V/K/uninstall\" name=\"uninstall-bin\"/>"
        "</install-transaction>";
    tmp_.WriteFile("uninstall/uninstall.xml", old_record);
    const auto transaction =
        Transaction({"core", "agent", "extra"}, {u"uninstall-bin", u"libnewt.so"});
    UpdateUninstallXml(*transaction, dir_);
    const std::string merged =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
        "<install-transaction>\r\n"
        "\t<package name=\"extra\" release=\"1\" version=\"1.0\" />\r\n"
        "\t<custom-file dir=\"/usr/lib/V/K/uninstall\" name=\"agent\" />\r\n"
        "\t<package name=\"agent\" release=\"3\" version=\"12.5\">\r\n"
        "\t\t<dependency name=\"core\" />\r\n"
        "\t\t<dependency name=\"libc.so.6\" />\r\n"
        "\t</package>\r\n"
        "\t<package name=\"core\" release=\"7\" version=\"12.5\" />\r\n"
        "\t<package name=\"gone\" release=\"1\" version=\"1\" />\r\n"
        "\t<reg-value>\r\n"
        "\t\t<root>CURRENT_USER</root>\r\n"
        "\t\t<key>K</key>\r\n"
        "\t</reg-value>\r\n"
        "\t<custom-file dir=\"/usr/lib/V/K/uninstall\" name=\"uninstall-bin\" />\r\n"
        "\t<custom-file dir=\"/usr/lib/V/K/uninstall\" name=\"libnewt.so\" />\r\n"
        "</install-transaction>\r\n";
    EXPECT_EQ(Record(), merged);
    // The same upgrade again changes nothing, white space included.
    UpdateUninstallXml(*Transaction({"core", "agent", "extra"}, {u"uninstall-bin", u"libnewt.so"}),
                       dir_);
    // extra and libnewt.so are now found in the record, so neither is added a second time.
    EXPECT_EQ(Record(), merged);
}

TEST_F(UninstallXmlTest, ARecordThatDoesNotParseIsLeftAlone) {
    tmp_.WriteFile("uninstall/uninstall.xml", "<install-transaction><package name=\"a\">");
    test_support::LogCapture log;
    // The update returns normally here, and the single log message is the only sign that the
    // transaction was not recorded.
    UpdateUninstallXml(*Transaction({"core"}, {}), dir_);
    EXPECT_EQ(Record(), "<install-transaction><package name=\"a\">");
    ASSERT_EQ(log.Messages().size(), 1u);
    // A find result of 0 means the message starts with this text; what follows the directory is
    // left open.
    EXPECT_EQ(log.Messages()[0].find("UpdateUninstallXml: failed to parse uninstall.xml in " +
                                     tmp_.Join("uninstall")),
              0u);
}

// A record that cannot be written is reported, and the old one stays whole.
TEST_F(UninstallXmlTest, FailedWritesAreReportedAndKeepTheOldRecord) {
    const std::string path = tmp_.Join("uninstall/uninstall.xml");
    // Runs an update that must throw a FileError with exactly this text. Another type of exception
    // is not caught here and fails the test by escaping.
    const auto expect_error = [&](const std::u16string& dir, const std::string& text) {
        try {
            UpdateUninstallXml(*Transaction({"core"}, {}), dir);
            ADD_FAILURE() << "no error for " << text;
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.GetDescription()), text);
        }
    };
    // No directory to create the record in.
    expect_error(Wide(tmp_.Join("missing")),
                 "Cannot create output file: " + tmp_.Join("missing/uninstall.xml"));
    // Something in the way of the temporary file.
    tmp_.WriteFile("uninstall/uninstall.xml", "<install-transaction/>");
    // A directory under the temporary name keeps the copy from being opened for writing. The error
    // still names the final path, not the temporary one.
    ASSERT_EQ(mkdir(tmp_.Join("uninstall/uninstall.xml.tmp").c_str(), 0755), 0);
    expect_error(dir_, "Cannot create output file: " + path);
    EXPECT_EQ(Record(), "<install-transaction/>");
    // A record that exists but cannot be opened is not replaced by one that forgets it.
    ASSERT_EQ(rmdir(tmp_.Join("uninstall/uninstall.xml.tmp").c_str()), 0);
    ASSERT_EQ(unlink(path.c_str()), 0);
    // A directory cannot be opened for writing even by root, whom permission bits would not stop,
    // so the case does not depend on the user who runs the tests.
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    expect_error(dir_, "Cannot write output file: " + path);
}

// The new record reaches the disk before it replaces the old one, and the rename after it; a
// rename that fails takes the new copy away and keeps the old record.
TEST_F(UninstallXmlTest, EachWriteIsOnDiskBeforeItsRenameAndTheRenameAfterIt) {
    const std::string dir = tmp_.Join("uninstall");
    const std::string copy = dir + "/uninstall.xml.tmp";
    // The order is what makes the replacement survive a crash. Without the fsync of the copy, the
    // rename could reach the disk before the data and leave a damaged record under the final name.
    // The fsync of the directory makes the rename itself last, and the directory is opened first,
    // before anything is changed.
    const std::vector<std::string> write = {
        "open " + dir,   "open " + copy,  "fchmod " + copy,
        "write " + copy, "fsync " + copy, "rename " + copy + " " + dir + "/uninstall.xml",
        "fsync " + dir};
    test_support::RecordingDescriptorCalls calls;
    UpdateUninstallXml(*Transaction({"core"}, {}), dir_);  // a new record
    EXPECT_EQ(calls.calls, write);
    calls.calls.clear();
    // agent is new to the record, so there is something to merge, and the steps must be the same
    // as for a first write.
    UpdateUninstallXml(*Transaction({"agent", "core"}, {}), dir_);  // merged into it
    EXPECT_EQ(calls.calls, write);

    const std::string before = Record();
    calls.calls.clear();
    calls.FailRename(1);
    EXPECT_THROW(UpdateUninstallXml(*Transaction({"extra"}, {}), dir_), FileError);
    // Of the seven expected calls the first six remain, up to and including the failed rename. The
    // fsync of the directory is dropped, and removing the copy takes its place.
    std::vector<std::string> failed(write.begin(), write.end() - 1);
    failed.push_back("unlink " + copy);
    EXPECT_EQ(calls.calls, failed);
    EXPECT_EQ(Record(), before);
    EXPECT_EQ(test_support::ListDirectory(dir), std::vector<std::string>{"uninstall.xml"});
}

TEST_F(UninstallXmlTest, ASplitKeepsTheUninstallersFilesWithTheRecordThatStays) {
    const std::string record =
        "<install-transaction>"
        "<package name=\"agent\"><dependency name=\"core\"/></package>"
        "<package name=\"core\"/>"
        "<reg-value><root>CURRENT_USER</root><key>K</key></reg-value>"
        "<package name=\"extra\"/>"
        "<custom-file dir=\"/d\" name=\"uninstall-bin\"/>"
        "</install-transaction>";
    // The package lists of the cases point into this manager, so it is loaded once and outlives
    // them.
    PackageManager described;
    described.LoadDescriptions(*ParseXml(record));
    struct Case {
        std::vector<std::string> split;
        std::string stays;   // the root's children afterwards
        std::string leaves;  // the returned element's
    };
    // Dependencies are followed in one direction: splitting off agent moves core too, but
    // splitting off core leaves agent behind. Registry values and custom files stay in the root in
    // each case, even when no package is left there.
    const Case cases[] = {
        // agent takes core, which it needs, along.
        {{"agent"}, "extra reg custom", "agent core"},
        {{"core"}, "agent extra reg custom", "core"},
        {{"agent", "core", "extra"}, "reg custom", "agent core extra"},
        {{}, "agent core extra reg custom", ""},
    };
    // Sums up the direct children in document order: a package by its name, a registry value as
    // "reg", and the rest as "custom".
    const auto describe = [](const Common::XmlTag& element) {
        std::string text;
        for (const Common::XmlTag* child : element.Children) {
            if (!text.empty()) text += " ";
            text += child->Name == "package"     ? child->GetAttributeString("name", "")
                    : child->Name == "reg-value" ? "reg"
                                                 : "custom";
        }
        return text;
    };
    for (const Case& c : cases) {
        // The split takes elements out of the tree, so each case parses a fresh one.
        const test_support::XmlTree root = ParseXml(record);
        PackageList packages;
        for (const std::string& name : c.split) packages.Append(described.GetPackages().Find(name));
        // The packages that leave come back under a root of their own. An empty split still
        // returns that root, without children.
        const std::unique_ptr<Common::XmlTag> left =
            SplitUninstallDocument(*root, packages, described);
        EXPECT_EQ(describe(*root), c.stays) << c.split.size();
        EXPECT_EQ(describe(*left), c.leaves) << c.split.size();
        EXPECT_EQ(left->Name, "install-transaction");
    }
}

// A writer killed at any point leaves either the old record or the new one, never a mix.
TEST(UninstallXmlKillTest, AKilledWriteLeavesTheOldOrTheNewRecord) {
    TempDir tmp;
    const std::string helper = test_support::HelperPath("uninstall_xml_helper");
    // Each record is written once without interruption to get the exact bytes to compare with. a
    // comes second, so it is the record in place when the first loop starts.
    ASSERT_EQ(test_support::RunProgram(helper, {tmp.path(), "b"}).exit_code, 0);
    const std::string b = ReadFileOrDie(tmp.Join("uninstall.xml"));
    ASSERT_EQ(test_support::RunProgram(helper, {tmp.path(), "a"}).exit_code, 0);
    const std::string a = ReadFileOrDie(tmp.Join("uninstall.xml"));
    // If the two were equal, the comparisons below could not tell the old record from the new one.
    ASSERT_NE(a, b);

    // The fixed seed repeats the same delays on each run, though where a kill lands still depends
    // on scheduling.
    std::mt19937 random(27);
    int seen_a = 0, seen_b = 0;
    // The rounds share one directory, so a temporary copy left by a killed helper is still there
    // when the next one starts and must not hinder it.
    for (int i = 0; i < 100; ++i) {
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The helper's standard output becomes the write end of the pipe, on which it reports that
        // it is ready.
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        const std::string dir = tmp.path();
        char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(dir.c_str()),
                        const_cast<char*>("loop"), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // While this process held a write end, the read below would wait forever for a helper that
        // died early. With it closed, such a read returns 0 and the check fails.
        close(pipe_fds[1]);
        char ready[6];
        // "ready\n" is 6 bytes and is sent after the loop's first complete write, so the kill
        // comes when the helper is already looping.
        EXPECT_EQ(read(pipe_fds[0], ready, sizeof ready), 6);
        // The helper prints just once, so the closed read end does not end it with SIGPIPE before
        // the kill.
        close(pipe_fds[0]);
        // A wait of 0 to 8 milliseconds spreads the kills over different points of the writes.
        usleep(std::uniform_int_distribution<useconds_t>(0, 8000)(random));
        // SIGKILL cannot be caught, so the helper gets no chance to finish its write or to tidy
        // up.
        kill(pid, SIGKILL);
        int status = 0;
        // Once waitpid returns, the helper is gone and the record no longer changes while it is
        // read.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string record = ReadFileOrDie(tmp.Join("uninstall.xml"));
        if (record == a) {
            ++seen_a;
        } else if (record == b) {
            ++seen_b;
        } else {
            ADD_FAILURE() << "a mixed record of " << record.size() << " bytes after kill " << i;
        }
    }
    // Only the sum is fixed. How the kills divide between a and b depends on timing.
    EXPECT_EQ(seen_a + seen_b, 100);
}

}  // namespace
