/*
 * Checks how creating the rpm install method locates the product's private package database and,
 * when that one does not know the product, copies one from a user's home directory. The suite
 * builds one database that records the product's directory, and tests copy it into the private
 * directory or into homes named in a passwd file. The whole search happens while the method is
 * created, so settings, homes and passwd file must be ready by then. Results are read from the
 * log, the recorded commands and the copied database.
 */
#include "linux_install/engine/rpm_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "linux_install/engine/install_method.h"
#include "tests/linux_install/engine/install_method_scope.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rpms.h"

namespace {

using test_support::InstalledPackages;
using test_support::TempDir;
using Strings = std::vector<std::string>;

TEST(RpmDbPathTest, JoinsTheDirectoryAndTheDatabaseName) {
    // A slash is added only where the directory lacks one, and an empty directory gives a relative
    // path, not one at the root.
    const std::pair<const char*, const char*> kCases[] = {{"", ".rpmdb"},
                                                          {"/", "/.rpmdb"},
                                                          {"/root", "/root/.rpmdb"},
                                                          {"/home/u/", "/home/u/.rpmdb"}};
    for (const auto& [directory, path] : kCases) EXPECT_EQ(RpmDbPath(directory), path);
}

// The private database is looked for where the system's packages are not managed by rpm (the
// test's home holds an empty default database). A database knows the product when it records
// the owner of the product's directory.
class RpmDatabaseTest : public ::testing::Test {
protected:
    // The database is built once and shared by the tests, which must work on copies and leave the
    // original unchanged.
    static void SetUpTestSuite() {
        suite_ = new TempDir();
        const std::string product = suite_->Join("usr-lib-Veltran");
        ASSERT_EQ(mkdir(product.c_str(), 0755), 0);
        test_support::RpmPackage owner;
        owner.name = "vt-owner";
        owner.version = "1.0";
        owner.release = "1";
        owner.summary = "Owner of the product's directory";
        owner.description = "Recorded only.";
        // The package's one file is the path of the product's directory itself. This is what makes
        // a later query for the owner of that directory succeed.
        owner.files = {{product, "x"}};
        const test_support::PrivateRpmHome home;
        ASSERT_EQ(test_support::RpmInstallDirectly(test_support::TestRpm(owner),
                                                   suite_->Join("product-db"), true),
                  0);
    }
    static void TearDownTestSuite() {
        delete suite_;
        suite_ = nullptr;
    }

    void SetUp() override {
        // Must be the very path recorded by the suite's package; with another one no database
        // would count as knowing the product.
        scope_.settings.product_dir = suite_->Join("usr-lib-Veltran");
        scope_.Apply();
    }

    // A home directory holding a copy of the product's database; returns the home.
    std::string HomeWithProductDb(const std::string& name) const {
        // The database is created by the user running the test, so a test that needs another owner
        // or other permissions changes them after this call.
        const std::string home = root_.Join(name);
        std::filesystem::create_directories(home);
        std::filesystem::copy(suite_->Join("product-db"), home + "/.rpmdb",
                              std::filesystem::copy_options::recursive);
        return home;
    }

    // The homes get the user ids 1000, 1001 and so on, in the order given. The last line is an
    // account with an empty home field, which the search has to cope with in every test that
    // writes the file.
    void WritePasswd(const Strings& homes) const {
        std::string text;
        int uid = 1000;
        for (const std::string& home : homes) {
            text += "u" + std::to_string(uid) + ":x:" + std::to_string(uid) + ":100::" + home +
                    ":/bin/sh\n";
            ++uid;
        }
        text += "nohome:x:999:100:::/bin/false\n";
        root_.WriteFile("passwd", text);
    }

    // Keeps just the lines about the database, so that other messages logged while the method is
    // created do not disturb the comparisons.
    std::vector<std::string> Messages() const {
        Strings found;
        for (const std::string& line : log_.Messages())
            if (line.find("RPM DB") != std::string::npos ||
                line.find("RPM database") != std::string::npos ||
                line.find("Need to copy") != std::string::npos)
                found.push_back(line);
        return found;
    }

    static TempDir* suite_;
    test_support::FakeDriverScope driver_;
    test_support::PrivateRpmHome home_;
    TempDir root_;
    test_support::InstallMethodScope scope_{root_.path()};
    test_support::LogCapture log_;
};

TempDir* RpmDatabaseTest::suite_ = nullptr;

TEST_F(RpmDatabaseTest, UsesThePrivateDatabaseWhereItIs) {
    // The private directory has to exist first, because the copy creates only the last part of its
    // target path.
    std::filesystem::create_directories(scope_.settings.private_dir);
    std::filesystem::copy(suite_->Join("product-db"), scope_.PrivateDb(),
                          std::filesystem::copy_options::recursive);
    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    EXPECT_EQ(Messages(), Strings{"RPM DB was found in " + scope_.settings.private_dir + "."});
    // Only the exit status of the query matters, so its output is discarded. The "--" keeps a path
    // that begins with a dash from being read as an option. One query is enough when the first
    // database fits.
    EXPECT_EQ(scope_.CommandsStartingWith("rpm -q --dbpath"),
              Strings{"rpm -q --dbpath '" + scope_.PrivateDb() + "' -f -- '" +
                      scope_.settings.product_dir + "' >/dev/null 2>&1"});
}

TEST_F(RpmDatabaseTest, CopiesTheFirstTrustedHomeDatabaseOverAStaleOne) {
    const std::string planted = HomeWithProductDb("a-planted");
    // Mode 0775 lets the group write, which is enough for the database to be refused.
    ASSERT_EQ(chmod((planted + "/.rpmdb").c_str(), 0775), 0);
    const std::string first = HomeWithProductDb("b-first");
    const std::string second = HomeWithProductDb("c-second");
    // c-second is listed first, yet b-first is expected, whose path sorts before it. a-planted
    // would sort earlier still but is refused. The home without a database and the one listed
    // twice must not disturb the search.
    WritePasswd({second, root_.Join("no-database"), first, planted, first});
    // A directory at the right place is not enough: this one records no owner for the product's
    // directory, so the search goes on and the copy replaces it.
    std::filesystem::create_directories(scope_.PrivateDb());  // stale: knows nothing

    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    const std::string& target = scope_.settings.private_dir;
    EXPECT_EQ(Messages(),
              (Strings{"RPM DB was not found in " + target + ". Trying to detect its location.",
                       "RPM DB was found in " + first + " directory.",
                       "Need to copy it to " + target + ".",
                       "RPM DB successfully copied to " + target + "."}));
    // With -T cp treats the target as the database directory itself; without it, a copy onto an
    // existing directory would end up inside it as ".rpmdb". The -a keeps owners and permissions.
    EXPECT_EQ(scope_.CommandsStartingWith("cp "),
              Strings{"cp -a -T '" + first + "/.rpmdb' " + scope_.PrivateDb()});
    // The planted database was not even opened.
    for (const std::string& command : scope_.commands)
        EXPECT_EQ(command.find(planted), std::string::npos) << command;
    // Asks the copied database itself, since the log line alone would not prove that its contents
    // arrived.
    EXPECT_EQ(InstalledPackages(scope_.PrivateDb()), Strings{"vt-owner-1.0"});
}

TEST_F(RpmDatabaseTest, ACopyThatFailsIsOnlyLogged) {
    const std::string home = HomeWithProductDb("home");
    WritePasswd({home});
    // The private directory cannot be made: its parent is a file.
    root_.WriteFile("file", "");
    scope_.settings.private_dir = root_.Join("file/Veltran");
    scope_.Apply();
    // Creation must still succeed: the failed copy shows only in the log and throws nothing.
    std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
    const std::string& target = scope_.settings.private_dir;
    EXPECT_EQ(Messages(),
              (Strings{"RPM DB was not found in " + target + ". Trying to detect its location.",
                       "RPM DB was found in " + home + " directory.",
                       "Need to copy it to " + target + ".",
                       "Failed to copy RPM DB to " + target + "."}));
    EXPECT_EQ(scope_.CommandsStartingWith("mkdir"), Strings{"mkdir -p " + target});
}

TEST_F(RpmDatabaseTest, NeverTakesADatabaseSomeoneElseCouldHaveWritten) {
    struct Case {
        const char* what;
        // Returns void because ASSERT_EQ needs that. A failed assertion leaves only this function,
        // and the round then carries on with a database that was not altered.
        void (*plant)(const std::string& database);
    };
    // Each case spoils one thing in an otherwise usable database, either on its directory or on
    // something inside it, so checking the directory alone would not do. The cases that change the
    // owner need the test to run as root, and two rely on the database being stored in
    // rpmdb.sqlite.
    const Case kCases[] = {
        {"owned by a user",
         [](const std::string& db) { ASSERT_EQ(chown(db.c_str(), 1000, 100), 0); }},
        {"group-writable", [](const std::string& db) { ASSERT_EQ(chmod(db.c_str(), 0770), 0); }},
        {"a file others may write",
         [](const std::string& db) { ASSERT_EQ(chmod((db + "/rpmdb.sqlite").c_str(), 0666), 0); }},
        {"a file of a user",
         [](const std::string& db) {
             ASSERT_EQ(chown((db + "/rpmdb.sqlite").c_str(), 1000, 100), 0);
         }},
        {"a symbolic link",
         [](const std::string& db) {
             ASSERT_EQ(symlink("/etc/passwd", (db + "/link").c_str()), 0);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // A new directory for each round, so that a database copied by mistake in one case could
        // not satisfy the next.
        const TempDir root;
        scope_.settings.private_dir = root.Join("var-lib-Veltran");
        scope_.Apply();
        scope_.commands.clear();
        const std::string home = HomeWithProductDb(std::string("home-") + c.what);
        c.plant(home + "/.rpmdb");
        WritePasswd({home});
        // The log keeps growing over the rounds; remembering its length lets the comparison below
        // look at this round's lines alone.
        const size_t logged = Messages().size();

        std::unique_ptr<InstallMethod> method = CreateInstallMethodRPM();
        const Strings messages = Messages();
        EXPECT_EQ(Strings(messages.begin() + static_cast<long>(logged), messages.end()),
                  (Strings{"RPM DB was not found in " + scope_.settings.private_dir +
                               ". Trying to detect its location.",
                           "Location of RPM DB was not detected.",
                           "Could not detect location of RPM database on Debian system during "
                           "update."}));
        // A refused database must leave no trace: no copy is started and the private one does not
        // come into being.
        EXPECT_EQ(scope_.CommandsStartingWith("cp "), Strings{});
        EXPECT_FALSE(std::filesystem::exists(scope_.PrivateDb()));
    }
}

}  // namespace
