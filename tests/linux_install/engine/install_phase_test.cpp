/*
 * Checks the order in which the install phase hands packages to an install method, with a scripted
 * method that records calls and installs nothing. A pool of packages is described by short texts
 * of the form "name:requirement,requirement", and a transaction picks names from it. The phase
 * applies registry entries, then walks the requirements depth first, turning to the method when
 * the transaction does not hold what is needed.
 */
#include "linux_install/engine/install_phase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/xml/xml_tag.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/package_set.h"
#include "tests/linux_install/engine/scripted_method.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/xml_trees.h"

namespace {

using Strings = std::vector<std::string>;
using test_support::Fake;

// The manager and the method are shared with the transaction, so a test can change the method's
// answers after the transaction is built and read its calls afterwards.
class InstallPhaseTest : public ::testing::Test {
protected:
    InstallTransaction& Transaction(const Strings& pool, const Strings& names) {
        // The earlier transaction is destroyed here, so a reference from a previous call must not
        // be used any more.
        transaction_ = test_support::PoolTransaction(manager_, method_, false, pool, names);
        return *transaction_;
    }

    test_support::FakeDriverScope driver_;
    std::shared_ptr<PackageManager> manager_ = std::make_shared<PackageManager>();
    std::shared_ptr<test_support::ScriptedMethod> method_ =
        std::make_shared<test_support::ScriptedMethod>();
    std::unique_ptr<InstallTransaction> transaction_;
};

TEST_F(InstallPhaseTest, DependenciesAreInstalledFirstAndEachPackageOnce) {
    // The names are given in the wrong order and vt-app twice. Starting at vt-app, the walk
    // reaches vt-lib and through it vt-base, which gives vt-base, vt-lib, vt-app; the later names
    // are then already done.
    InstallTransaction& transaction =
        Transaction({"vt-app:vt-lib,vt-base", "vt-lib:vt-base", "vt-base"},
                    {"vt-app", "vt-base", "vt-lib", "vt-app"});
    InstallTransactionContents(transaction);
    EXPECT_EQ(method_->calls, (Strings{"install vt-base", "install vt-lib", "install vt-app"}));
    for (Package* package : transaction.GetPackages()) EXPECT_TRUE(package->IsProcessed());
}

TEST_F(InstallPhaseTest, TheSystemIsAskedForWhatTheTransactionLacks) {
    struct Case {
        const char* name;
        std::set<std::string> present;
        Strings calls;
        bool fails;
    };
    // A library is asked for by its plain name first and then with "()(64bit)". If just the second
    // is present, the package is installed with "nodeps", since a dependency check would look for
    // the plain name.
    const Case kCases[] = {
        {"rpmlib is never asked about",
         {},
         {"installed libz.so.1", "installed libz.so.1()(64bit)"},
         true},
        {"present under its name", {"libz.so.1"}, {"installed libz.so.1", "install vt-app"}, false},
        {"present only as a 64-bit capability",
         {"libz.so.1()(64bit)"},
         {"installed libz.so.1", "installed libz.so.1()(64bit)", "install vt-app nodeps"},
         false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new pool for each case, so that vt-app is not loaded a second time into the same one.
        manager_ = std::make_shared<PackageManager>();
        method_->calls.clear();
        method_->present = c.present;
        InstallTransaction& transaction =
            Transaction({"vt-app:rpmlib(PayloadIsXz),libz.so.1"}, {"vt-app"});
        if (!c.fails) {
            InstallTransactionContents(transaction);
        } else {
            try {
                InstallTransactionContents(transaction);
                // ADD_FAILURE records the failure and goes on, so the remaining cases still run.
                ADD_FAILURE() << "no error";
            } catch (const FatalError& error) {
                // The message names the last form asked for, with the suffix, and not the
                // requirement as the package states it.
                EXPECT_STREQ(error.GetDescription(),
                             "Cannot install the vt-app package because libz.so.1()(64bit) is "
                             "not installed.");
            }
        }
        // In the failing case the list ends with the questions: nothing is installed once a
        // requirement is missing.
        EXPECT_EQ(method_->calls, c.calls);
    }
}

TEST_F(InstallPhaseTest, ACycleEndsAndIsLogged) {
    test_support::LogCapture log(2);
    InstallTransaction& transaction =
        Transaction({"vt-a:vt-b", "vt-b:vt-c", "vt-c:vt-a"}, {"vt-a", "vt-b", "vt-c"});
    InstallTransactionContents(transaction);
    // The walk goes from vt-a to vt-b to vt-c, whose requirement vt-a is already under way. vt-c
    // therefore goes in first without a dependency check, and the other two follow normally
    // because their requirements are then met.
    EXPECT_EQ(method_->calls, (Strings{"install vt-c nodeps", "install vt-b", "install vt-a"}));
    EXPECT_NE(log.Text().find("Dependency cycle: vt-c requires vt-a, whose install is under way."),
              std::string::npos);
}

TEST_F(InstallPhaseTest, RegistryEntriesAreAppliedOnceBeforeAnyPackage) {
    test_support::LoadPool(*manager_, {"Agent", "vt-broken"});
    const auto root = test_support::ParseXml(
        "<msidb><feature_def name=\"Agent\"><package name=\"vt-broken\"/><reg-value>"
        "<root>LOCAL_MACHINE</root><key>Software\\Veltran\\A</key><name>One</name>"
        "<value>1</value></reg-value></feature_def></msidb>");
    // Takes the packages of the pool, so the pool has to be loaded before.
    PackageSetManager features(manager_->GetPackages());
    features.Load(*root);
    InstallTransaction transaction(manager_, method_, false);
    transaction.AddPackageSet(features[0]);
    // The only package fails, which makes the order visible: an entry applied in spite of it must
    // have been applied before the install.
    method_->failing = {"vt-broken"};
    EXPECT_THROW(InstallTransactionContents(transaction), TransactionError);
    ASSERT_EQ(Fake().applied_entries.size(), 1u);
    EXPECT_EQ(Fake().applied_entries[0].name, u"One");
    // Applied entries leave the transaction, so a further run after the failure would not apply
    // them again.
    EXPECT_TRUE(transaction.GetRegistryEntries().empty());
    EXPECT_EQ(method_->calls, (Strings{"install vt-broken"}));
}

}  // namespace
