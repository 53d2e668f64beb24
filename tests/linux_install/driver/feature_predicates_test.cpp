// The questions the run asks about the product and the chosen features: the transaction's
// packages, the distribution and its virtualization SDK, and the installer object with the
// installed product that its uninstaller tells.
#include "linux_install/driver/feature_predicates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/file/unix/file_name.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer.h"
#include "tests/linux_install/driver/sdk_yum_reply.h"
#include "tests/linux_install/driver/system_root_scope.h"
#include "tests/linux_install/engine/fake_yum.h"
#include "tests/linux_install/engine/installer_test_support.h"
#include "tests/support/fake_programs.h"
#include "tests/support/package_texts.h"

namespace {

using Names = std::vector<std::string>;

// A transaction holding packages of these names.
class Transaction {
public:
    // The transaction is handed the element the list has just taken in, which is the one at size()
    // - 1. The members' order matters too: transaction_ is declared last and so is destroyed
    // before the list whose packages it was given.
    explicit Transaction(const Names& names) {
        for (const std::string& name : names) {
            packages_.Append(new test_support::TextPackage(name));
            transaction_.AddPackage(*packages_[packages_.size() - 1]);
        }
    }
    // The reference is good only while this object lives. A temporary Transaction inside an EXPECT
    // lasts until the predicate has returned, which is long enough.
    const InstallTransaction& get() const { return transaction_; }

private:
    PackageList packages_{true};
    InstallTransaction transaction_{nullptr, nullptr, false};
};

// Asks with no packages and then with three, and expects the same answers, so none of these six
// predicates may come to depend on what was chosen without this test changing.
TEST(FeaturePredicatesTest, TheEditionAnswersSomeQuestionsAlike) {
    for (const Names& names : {Names{}, Names{"KeepwellAgent", "StorageServer", "Tollivane"}}) {
        const Transaction transaction(names);
        EXPECT_FALSE(WantsLocalRegistration(transaction.get()));
        EXPECT_FALSE(HasWebConsoleLink(transaction.get()));
        EXPECT_TRUE(WantsZvsUpgradeStep(transaction.get()));
        EXPECT_FALSE(WantsQrsmUpgradeStep(transaction.get()));
        EXPECT_FALSE(WantsQmsUpgradeStep(transaction.get()));
        EXPECT_FALSE(ShowsWebConsoleButton(transaction.get()));
    }
}

// The whole name has to match: "StorageServer2" doesn't count as the storage server.
TEST(FeaturePredicatesTest, TheStorageServerIsAPackageOfTheTransaction) {
    EXPECT_TRUE(HasStorageServer(Transaction({"KeepwellAgent", "StorageServer"}).get()));
    EXPECT_FALSE(HasStorageServer(Transaction({"KeepwellAgent", "StorageServer2"}).get()));
    EXPECT_FALSE(HasStorageServer(Transaction({}).get()));
}

// The two predicates split the cases between them. With Tollivane in the transaction, a machine
// off the platform gets the note, and one on the platform is unsupported if its SDK is too old, so
// 6.9 is refused and 6.10 accepted. Without Tollivane both are false, whatever the SDK.
TEST(FeaturePredicatesTest, TheVirtualizationAgentNeedsTheSdkOnThePlatform) {
    test_support::FakeYum yum;
    struct Case {
        const char* flags;
        Names packages;
        const char* sdk;
        bool note;
        bool unsupported;
    };
    const Case kCases[] = {
        {"LV_DEFAULT", {"KeepwellAgent", "Tollivane"}, "6.9", true, false},
        {"LV_DEFAULT", {"KeepwellAgent"}, "6.9", false, false},
        {"LV_VIRTUOZZO", {"Tollivane"}, "6.9", false, true},
        {"LV_VIRTUOZZO", {"Tollivane"}, "6.10", false, false},
        {"LV_VIRTUOZZO", {"KeepwellAgent"}, "6.9", false, false},
    };
    for (const Case& c : kCases) {
        const test_support::SystemRootScope machine;
        machine.BeDistribution(c.flags);
        yum.Reply(test_support::kSdkInfoArguments, test_support::SdkInfo(c.sdk));
        const Transaction transaction(c.packages);
        const std::string what = std::string(c.flags) + " " + c.sdk;
        EXPECT_EQ(NeedsVirtualizationSdkNote(transaction.get()), c.note) << what;
        EXPECT_EQ(IsVirtualizationServerUnsupported(transaction.get()), c.unsupported) << what;
    }
}

TEST(FeaturePredicatesTest, RegistrationIsNeededUnlessTheInstalledProductKeepsIt) {
    test_support::InstallerMachine machine;
    machine.Description("");
    // The folder is taken from an Installer itself, so the fake uninstaller below lands exactly
    // where NeedsRegistration will look for it. The check for "nothing installed" has to come
    // before that folder is filled.
    const std::string uninstall_dir =
        Common::FileNameToSystem(Installer(false).GetUninstallDir().c_str());
    EXPECT_TRUE(NeedsRegistration(Installer(false))) << "nothing installed";

    const test_support::FakeProgramFolder installed(uninstall_dir);
    struct Case {
        const char* product_info;
        bool needs_registration;
    };
    const Case kCases[] = {
        {"QB_CLOUD 12.0.11010", false},
        {"QB_CLOUD 12.5.12420", true},
        {"QB_ADVANCED 12.5.1", true},
    };
    for (const Case& c : kCases) {
        // Each case writes the "uninstall" script anew with its own product line. The Installer in
        // the next line is also a new one, so no answer of an earlier case can be carried over.
        installed.Add("uninstall", std::string("echo '") + c.product_info + "'");
        EXPECT_EQ(NeedsRegistration(Installer(false)), c.needs_registration) << c.product_info;
    }
}

}  // namespace
