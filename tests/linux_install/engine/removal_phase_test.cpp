/*
 * Checks the two functions behind a product's removal: one takes out of a transaction the packages
 * that other installed products still list, the other removes the packages and custom files that
 * the transaction holds. The product records and custom files are real ones in a temporary
 * directory, while the package removals go to a scripted method that notes each call and fails for
 * chosen names. Packages are removed before files, so a package failure that ends the phase leaves
 * the files in place.
 */
#include "linux_install/engine/removal_phase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/file/unix/file_name.h"
#include "linux_install/engine/custom_file.h"
#include "linux_install/engine/install_transaction.h"
#include "tests/linux_install/engine/scripted_method.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using Strings = std::vector<std::string>;
using test_support::TempDir;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class RemovalPhaseTest : public ::testing::Test {
protected:
    // The fixture owns the transaction and the caller gets a reference. A second call destroys the
    // first transaction, so earlier references must not be used after it.
    InstallTransaction& Transaction(const Strings& pool, const Strings& names) {
        transaction_ = test_support::PoolTransaction(manager_, method_, true, pool, names);
        return *transaction_;
    }

    // "<root>/<product>/uninstall" with a record listing `packages` (or the raw `text`).
    std::u16string Product(const std::string& product, const Strings& packages,
                           const std::string& text = "") {
        const std::string dir = root_.Join(product + "/uninstall");
        EXPECT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
        // Version 9 differs from that of the transaction's packages, where dkms appears as
        // "dkms-1". Records still match them, so a package counts as shared by its name alone.
        std::string xml = "<install-transaction>";
        for (const std::string& name : packages)
            xml += "<package name=\"" + name + "\" version=\"9\"/>";
        root_.WriteFile(product + "/uninstall/uninstall.xml",
                        text.empty() ? xml + "</install-transaction>" : text);
        return Common::FileNameFromSystem(dir.c_str());
    }

    test_support::FakeDriverScope driver_;
    TempDir root_;
    std::shared_ptr<PackageManager> manager_ = std::make_shared<PackageManager>();
    std::shared_ptr<test_support::ScriptedMethod> method_ =
        std::make_shared<test_support::ScriptedMethod>();
    std::unique_ptr<InstallTransaction> transaction_;
};

TEST_F(RemovalPhaseTest, PackagesThatAnotherProductListsStay) {
    InstallTransaction& transaction = Transaction({"vt-agent", "vt-common", "vt-tools", "dkms"},
                                                  {"vt-agent", "vt-common", "vt-tools", "dkms"});
    // The product's own record lists all four packages and is also among the installed ones. It
    // has to be skipped, or every package would count as shared and nothing would be removed.
    const std::u16string own = Product("Keepwell", {"vt-agent", "vt-common", "vt-tools", "dkms"});
    const std::vector<std::u16string> installed = {
        own,
        Product("Other", {"vt-common"}),
        // Its name ends like this product's: still another product.
        Product("XKeepwell", {"dkms"}),
        Product("Broken", {}, "<install-transaction><package name=\"vt-tools\""),
        Common::FileNameFromSystem(root_.Join("Missing/uninstall").c_str()),
    };
    // Other holds back vt-common and XKeepwell holds back dkms. The record cut off in the middle
    // and the missing directory protect nothing and raise no error, so vt-tools stays in the
    // transaction.
    FindSharedPackages(transaction, own, installed);
    EXPECT_EQ(test_support::PackageNames(transaction.GetPackages()),
              (Strings{"vt-agent", "vt-tools"}));

    // A pdb installer's own directory is its own too.
    InstallTransaction& again = Transaction({}, {"vt-agent"});
    // The path ending in ".pdb" must be matched with the plain one; otherwise the product's own
    // record would hold back vt-agent.
    FindSharedPackages(again, own + u".pdb", {own});
    EXPECT_EQ(test_support::PackageNames(again.GetPackages()), (Strings{"vt-agent"}));
}

TEST_F(RemovalPhaseTest, AFailingDkmsRemovalIsSkippedAndOthersEndThePhase) {
    const std::string dir = root_.Join("files");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    root_.WriteFile("files/a", "a");
    InstallTransaction& transaction =
        Transaction({"dkms", "vt-agent", "vt-tools"}, {"dkms", "vt-agent", "vt-tools"});
    transaction.AddCustomFile(
        std::make_unique<CustomFile>(Common::FileNameFromSystem(dir.c_str()), u"a"));
    // Both failures come from the same method, but only the one for vt-tools throws. After dkms
    // fails, the phase goes on with vt-agent.
    method_->failing = {"dkms", "vt-tools"};
    test_support::LogCapture log(2);
    EXPECT_THROW(RemoveTransactionContents(transaction), TransactionError);
    EXPECT_EQ(method_->calls, (Strings{"remove dkms", "remove vt-agent", "remove vt-tools"}));
    EXPECT_NE(log.Text().find("Removal of shared package 'dkms-1' is skipped: ."),
              std::string::npos);
    // The custom file is still there because the exception left the function before the files'
    // turn came.
    EXPECT_TRUE(Exists(dir + "/a"));
    // A skipped package is not marked as processed, so the transaction still tells it apart from
    // vt-agent, which was really removed.
    EXPECT_FALSE(transaction.GetPackages()[0]->IsProcessed());
    EXPECT_TRUE(transaction.GetPackages()[1]->IsProcessed());
}

TEST_F(RemovalPhaseTest, CustomFilesGoAndTheirDirectoriesDeepestFirst) {
    ASSERT_EQ(system(("mkdir -p '" + root_.Join("p/c") + "' '" + root_.Join("kept") + "'").c_str()),
              0);
    for (const char* file : {"p/one", "p/c/two", "p/c/three", "kept/four", "kept/other"})
        root_.WriteFile(file, "x");
    InstallTransaction& transaction = Transaction({}, {});
    const auto add = [&](const std::string& dir, const char16_t* name) {
        transaction.AddCustomFile(std::make_unique<CustomFile>(
            Common::FileNameFromSystem(root_.Join(dir).c_str()), name));
    };
    // The parent is added before its child on purpose of the check: a directory can be removed
    // only when empty, so "p" can go only after "p/c", whatever the order of adding.
    add("p", u"one");
    add("p/c", u"two");
    add("p/c", u"three");
    add("kept", u"four");
    RemoveTransactionContents(transaction);
    EXPECT_FALSE(Exists(root_.Join("p")));
    // "kept/other" does not belong to the transaction, so its directory is not empty and has to
    // stay along with it.
    EXPECT_TRUE(Exists(root_.Join("kept/other")));
    EXPECT_FALSE(Exists(root_.Join("kept/four")));
}

}  // namespace
