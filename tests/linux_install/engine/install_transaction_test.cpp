#include "linux_install/engine/install_transaction.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/xml/xml_tag.h"
#include "linux_install/engine/install_method.h"
#include "linux_install/engine/name_dependency.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_manager.h"
#include "linux_install/engine/package_set.h"
#include "tests/linux_install/engine/scripted_method.h"
#include "tests/support/assert_capture.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/package_texts.h"
#include "tests/support/xml_trees.h"

namespace {

using test_support::PackageNames;
using test_support::ParseXml;

// Records what the transaction asks of it; filling and ordering a transaction must ask nothing.
class RecordingMethod : public InstallMethod {
public:
    RecordingMethod() { Init(); }
    void Install(Package& package, rpmProgress*, const bool*) override {
        calls.push_back("install " + test_support::Utf8Of(package.GetName()));
    }
    void Remove(Package& package) override {
        calls.push_back("remove " + test_support::Utf8Of(package.GetName()));
    }
    bool IsInstalled(const std::string& capability) override {
        calls.push_back("installed " + capability);
        return false;
    }
    std::vector<std::string> calls;

protected:
    void Init() override {}
};

// A package of a given size and requirements, owned by the test.
class SizedPackage : public PackageImpl {
public:
    SizedPackage(const std::string& name, uint64_t size, std::vector<std::string> requires = {})
        : name_(name), size_(size), requires_(std::move(requires)) {}
    Processor::String Query(int32_t field) override {
        return field == kPackageName ? Processor::String::fromUTF8(name_) : Processor::String();
    }
    void GetDependencies(DependencyList& dependencies) override {
        for (const std::string& name : requires_)
            dependencies.push_back(std::make_unique<NameDependency>(WidenBytes(name)));
    }
    uint64_t GetSize() override { return size_; }
    bool IsLocalRpm() override { return false; }

private:
    std::string name_;
    uint64_t size_;
    std::vector<std::string> requires_;
};

class InstallTransactionTest : public ::testing::Test {
protected:
    // The pool: "name:dep,dep" per package.
    void Pool(const std::vector<std::string>& packages) {
        test_support::LoadPool(*manager_, packages);
    }

    // A transaction of the pool's packages of these names, in this order.
    std::unique_ptr<InstallTransaction> Transaction(const std::vector<std::string>& names) {
        auto transaction = std::make_unique<InstallTransaction>(manager_, method_, false);
        for (const std::string& name : names) {
            Package* package = manager_->GetPackages().Find(name);
            EXPECT_NE(package, nullptr) << name;
            if (package != nullptr) transaction->AddPackage(*package);
        }
        return transaction;
    }

    void TearDown() override { EXPECT_TRUE(method_->calls.empty()); }

    test_support::FakeDriverScope driver_;
    std::shared_ptr<PackageManager> manager_ = std::make_shared<PackageManager>();
    std::shared_ptr<RecordingMethod> method_ = std::make_shared<RecordingMethod>();
};

TEST_F(InstallTransactionTest, SortingPutsDependentsBeforeTheirDependencies) {
    struct Case {
        std::vector<std::string> pool;
        std::vector<std::string> list;
        std::vector<std::string> sorted;
    };
    std::vector<std::string> chain_pool, chain_list, chain_sorted;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "p" + std::to_string(i);
        chain_pool.push_back(i == 0 ? name : name + ":p" + std::to_string(i - 1));
        chain_list.push_back(name);
        chain_sorted.insert(chain_sorted.begin(), name);
    }
    const Case cases[] = {
        {{"A:B", "B"}, {"A", "B"}, {"A", "B"}},
        {{"A:B", "B"}, {"B", "A"}, {"A", "B"}},
        // A's second dependency stands before it once the first swap is done.
        {{"A:B,C", "B", "C"}, {"C", "B", "A"}, {"A", "C", "B"}},
        {{"A:C", "B", "C"}, {"C", "B", "A"}, {"A", "B", "C"}},
        // Capabilities and packages outside the list leave the order alone.
        {{"A:libc.so.6,Z", "B:A", "Z"}, {"A", "B"}, {"B", "A"}},
        {{"A", "B", "C"}, {"C", "A", "B"}, {"C", "A", "B"}},
        {{"A:B", "B:C", "C", "D:C"}, {"C", "B", "D", "A"}, {"A", "D", "B", "C"}},
        // A chain listed dependencies first, the order in which packages install.
        {chain_pool, chain_list, chain_sorted},
    };
    for (const Case& c : cases) {
        manager_ = std::make_shared<PackageManager>();
        Pool(c.pool);
        const auto transaction = Transaction(c.list);
        test_support::AssertCapture asserts;
        transaction->SortByDependencies();
        EXPECT_EQ(PackageNames(transaction->GetPackages()), c.sorted) << c.list.size();
        EXPECT_TRUE(asserts.Reports().empty());
    }
}

TEST_F(InstallTransactionTest, ACycleIsReportedAndEnds) {
    Pool({"A:B", "B:A", "C"});
    const auto transaction = Transaction({"C", "A", "B"});
    test_support::AssertCapture asserts;
    transaction->SortByDependencies();
    ASSERT_EQ(asserts.Reports().size(), 1u);
    EXPECT_EQ(asserts.Reports()[0].find("Assertion failed: !\"Cycle dependency found in "
                                        "package-list!\", file linux_install/engine/"
                                        "install_transaction, line "),
              0u)
        << asserts.Reports()[0];
    std::vector<std::string> names = PackageNames(transaction->GetPackages());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(InstallTransactionTest, DependenciesAreResolvedFromThePool) {
    Pool({"A:B,libfoo.so", "B:C,A", "C:rpmlib(PayloadIsXz)", "D", "E:C"});
    test_support::LogCapture log(3);
    const auto transaction = Transaction({"A", "E"});
    PackageList added;
    transaction->CheckDependencies(&added);
    // C, which E needs, was added for B before E's turn.
    EXPECT_EQ(PackageNames(transaction->GetPackages()),
              (std::vector<std::string>{"A", "E", "B", "C"}));
    EXPECT_EQ(PackageNames(added), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Checking dependencies"});

    const auto only_capability = Transaction({"D", "C"});
    only_capability->CheckDependencies();
    EXPECT_EQ(PackageNames(only_capability->GetPackages()), (std::vector<std::string>{"D", "C"}));
}

TEST_F(InstallTransactionTest, FeaturesAddTheirPackagesAndRegistryEntries) {
    Pool({"Agent:Shared", "Module:Shared", "Shared"});
    const auto feature = [&](const std::string& name, const std::string& key) {
        return std::make_unique<PackageSet>(
            *ParseXml("<feature_def name=\"" + name +
                      "\"><package name=\"Shared\"/><reg-value><root>LOCAL_MACHINE</root><key>" +
                      key + "</key></reg-value></feature_def>"),
            manager_->GetPackages());
    };
    const auto agent = feature("Agent", "A");
    const auto module = feature("Module", "M");
    InstallTransaction transaction(manager_, method_, false);
    transaction.AddPackageSet(*agent);
    transaction.AddPackageSet(*module);
    EXPECT_EQ(PackageNames(transaction.GetPackages()),
              (std::vector<std::string>{"Shared", "Agent", "Shared", "Module"}));
    ASSERT_EQ(transaction.GetRegistryEntries().size(), 2u);
    EXPECT_EQ(transaction.GetRegistryEntries()[0]->key, u"A");
    EXPECT_EQ(transaction.GetRegistryEntries()[1]->key, u"M");
    EXPECT_NE(transaction.GetRegistryEntries()[0].get(), agent->GetRegistryEntries()[0].get());
    EXPECT_EQ(transaction.GetPackageManager(), manager_);
    EXPECT_EQ(transaction.GetInstallMethod(), method_);
    EXPECT_FALSE(transaction.IsUninstall());
}

TEST_F(InstallTransactionTest, TotalsCountEveryListedPackage) {
    SizedPackage shared("shared", 1000), agent("agent", 2500), big("big", 5000000000ull);
    InstallTransaction transaction(manager_, method_, false);
    EXPECT_EQ(transaction.GetTotalSize(), 0u);
    for (Package* package : std::vector<Package*>{&shared, &agent, &shared, &big})
        transaction.AddPackage(*package);
    EXPECT_EQ(transaction.GetTotalSize(), 5000004500ull);
}

TEST_F(InstallTransactionTest, TheSnapshotModulePackageIsChosenByName) {
    SizedPackage modules("blkshot_modules", 1), modules26("blkshot26_modules", 1), other("x", 1);
    struct Case {
        std::vector<Package*> list;
        Package* found;
    };
    const Case cases[] = {
        {{&other, &modules26, &modules}, &modules},
        {{&modules26, &other}, &modules26},
        {{&other}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        InstallTransaction transaction(manager_, method_, false);
        for (Package* package : c.list) transaction.AddPackage(*package);
        EXPECT_EQ(transaction.FindSnapshotModulePackage(), c.found) << c.list.size();
    }
}

TEST_F(InstallTransactionTest, ExcludingTakesOutPackagesOfTheSameName) {
    Pool({"A", "B", "C"});
    const auto transaction = Transaction({"A", "B", "C", "B"});
    SizedPackage other_b("B", 0), other_z("Z", 0), lower_c("c", 0);
    InstallTransaction other(manager_, method_, false);
    transaction->ExcludePackagesOf(other);
    EXPECT_EQ(PackageNames(transaction->GetPackages()),
              (std::vector<std::string>{"A", "B", "C", "B"}));
    for (Package* package : std::vector<Package*>{&other_b, &other_z, &lower_c})
        other.AddPackage(*package);
    transaction->ExcludePackagesOf(other);
    EXPECT_EQ(PackageNames(transaction->GetPackages()), (std::vector<std::string>{"A", "C"}));
}

TEST_F(InstallTransactionTest, TheXmlFormRoundTrips) {
    Pool({"A:B", "B"});
    const auto record = ParseXml(
        "<install-transaction>"
        "<package name=\"B\" version=\"0\"/><package name=\"Unknown\"/><package name=\"A\"/>"
        "<reg-value><root>CURRENT_USER</root><key>K</key><name>N</name><value>V</value>"
        "<overwrite>0</overwrite><type>string</type></reg-value>"
        "<custom-file dir=\"/usr/lib/V/P/uninstall\" name=\"rpmrc\"/><custom-file/>"
        "<something name=\"A\"/>"
        "</install-transaction>");
    InstallTransaction transaction(manager_, method_, true);
    transaction.LoadFromXml(*record);
    EXPECT_TRUE(transaction.IsUninstall());
    EXPECT_EQ(PackageNames(transaction.GetPackages()), (std::vector<std::string>{"B", "A"}));
    ASSERT_EQ(transaction.GetRegistryEntries().size(), 1u);
    ASSERT_EQ(transaction.GetCustomFiles().size(), 2u);
    EXPECT_EQ(transaction.GetCustomFiles()[0]->GetName(), u"rpmrc");
    EXPECT_EQ(transaction.GetCustomFiles()[1]->GetDir(), u"");

    EXPECT_EQ(test_support::DescribeTree(transaction.ToXml().get()),
              test_support::DescribeTree(
                  ParseXml("<install-transaction>"
                           "<package name=\"B\" release=\"\" version=\"1\"/>"
                           "<package name=\"A\" release=\"\" version=\"1\">"
                           "<dependency name=\"B\"/></package>"
                           "<reg-value><root>CURRENT_USER</root><key>K</key><name>N</name>"
                           "<value>V</value><overwrite>0</overwrite><type>string</type>"
                           "</reg-value>"
                           "<custom-file dir=\"/usr/lib/V/P/uninstall\" name=\"rpmrc\"/>"
                           "<custom-file dir=\"\" name=\"\"/>"
                           "</install-transaction>")
                      .get()));
    transaction.ClearCustomFiles();
    EXPECT_TRUE(transaction.GetCustomFiles().empty());
}

}  // namespace
