/*
 * Checks how a transaction collects packages, puts them in order, adds missing dependencies,
 * totals sizes, excludes packages and converts to and from XML. The fixture fills a package
 * manager's pool from short strings, builds transactions from names found there and gives them an
 * install method that only records calls. That record must still be empty when a fixture test
 * ends. The sort is checked twice: against fixed lists, and on random graphs against an older
 * swapping algorithm kept here as a reference. Packages defined in this file belong to the test,
 * which declares them before the transaction that takes them by reference, so they outlive it.
 */
#include "linux_install/engine/install_transaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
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
    // A virtual call made in a constructor resolves to the class being constructed, so this runs
    // the empty Init below and not one from a further derived class.
    RecordingMethod() { Init(); }
    void Install(Package& package, rpmProgress*, const bool*) override {
        calls.push_back("install " + test_support::Utf8Of(package.GetName()));
    }
    void Remove(Package& package) override {
        calls.push_back("remove " + test_support::Utf8Of(package.GetName()));
    }
    // Answers no to every capability. A transaction that asked would get a harmless answer, but
    // the recorded question would fail the check in TearDown.
    bool IsInstalled(const std::string& capability) override {
        calls.push_back("installed " + capability);
        return false;
    }
    // In call order. The fixture keeps its own shared pointer to the method, so the record can
    // still be read after the transactions are gone.
    std::vector<std::string> calls;

protected:
    void Init() override {}
};

// A package of a given size and requirements, owned by the test.
class SizedPackage : public PackageImpl {
public:
    SizedPackage(const std::string& name, uint64_t size, std::vector<std::string> requires = {})
        : name_(name), size_(size), requires_(std::move(requires)) {}
    // Only the name field carries a value; any other field reads as an empty string.
    Processor::String Query(int32_t field) override {
        return field == kPackageName ? Processor::String::fromUTF8(name_) : Processor::String();
    }
    // Builds new NameDependency objects on each call and hands their ownership to the caller's
    // list. It appends, so entries already in the list stay.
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
        // Loads into the current manager_. A test that wants an unrelated pool has to replace
        // manager_ first, as the sorting test does for each case.
        test_support::LoadPool(*manager_, packages);
    }

    // A transaction of the pool's packages of these names, in this order.
    std::unique_ptr<InstallTransaction> Transaction(const std::vector<std::string>& names) {
        // The third argument is the uninstall flag, the value that IsUninstall returns later.
        auto transaction = std::make_unique<InstallTransaction>(manager_, method_, false);
        for (const std::string& name : names) {
            Package* package = manager_->GetPackages().Find(name);
            // A name that is not in the pool fails the test without stopping it, so the null check
            // below is still needed before the dereference.
            EXPECT_NE(package, nullptr) << name;
            if (package != nullptr) transaction->AddPackage(*package);
        }
        return transaction;
    }

    // Runs after each test of this fixture, so a test that makes the transaction call the install
    // method fails without having to check for it itself.
    void TearDown() override { EXPECT_TRUE(method_->calls.empty()); }

    // Declared first, so the fake driver exists before the manager and the method are built and
    // goes away after them.
    test_support::FakeDriverScope driver_;
    std::shared_ptr<PackageManager> manager_ = std::make_shared<PackageManager>();
    std::shared_ptr<RecordingMethod> method_ = std::make_shared<RecordingMethod>();
};

// Dependents come first because that is the order of removal. Each case gives a pool, the order of
// listing and the exact order expected, so ties between unrelated packages are fixed too.
TEST_F(InstallTransactionTest, SortingPutsDependentsBeforeTheirDependencies) {
    struct Case {
        std::vector<std::string> pool;
        std::vector<std::string> list;
        std::vector<std::string> sorted;
    };
    // Builds p0, p1:p0, p2:p1 up to p11:p10. The list runs p0 to p11, and inserting at the front
    // makes the expected result run p11 down to p0, a full reversal.
    std::vector<std::string> chain_pool, chain_list, chain_sorted;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "p" + std::to_string(i);
        chain_pool.push_back(i == 0 ? name : name + ":p" + std::to_string(i - 1));
        chain_list.push_back(name);
        chain_sorted.insert(chain_sorted.begin(), name);
    }
    // Third case, by swaps: in C, B, A the package A needs B, so they change places and give C, A,
    // B. A also needs C, now before it, and the second swap gives A, C, B. In the case with D,
    // SwappingWalk would end at A, D, B, C while D, A, B, C is expected, so the sort need not
    // match that walk on every list.
    const Case cases[] = {
        {{"A:B", "B"}, {"A", "B"}, {"A", "B"}},
        {{"A:B", "B"}, {"B", "A"}, {"A", "B"}},
        // A's second dependency stands before it once the first swap is done.
        {{"A:B,C", "B", "C"}, {"C", "B", "A"}, {"A", "C", "B"}},
        // Packages that no requirement links keep their places.
        {{"A:C", "B", "C"}, {"C", "B", "A"}, {"A", "B", "C"}},
        {{"Agent:Shared", "Module:Shared", "Shared", "X", "Y"},
         {"Shared", "X", "Agent", "Y", "Module"},
         {"Agent", "X", "Module", "Y", "Shared"}},
        // Capabilities and packages outside the list leave the order alone.
        {{"A:libc.so.6,Z", "B:A", "Z"}, {"A", "B"}, {"B", "A"}},
        {{"A", "B", "C"}, {"C", "A", "B"}, {"C", "A", "B"}},
        {{"A:B", "B:C", "C", "D:C"}, {"C", "B", "D", "A"}, {"D", "A", "B", "C"}},
        // A requirement of a package's own name orders nothing; a package listed twice stays
        // twice, named by its last place.
        {{"A:A,B", "B"}, {"B", "A", "B"}, {"B", "A", "B"}},
        // A chain listed dependencies first, the order in which packages install.
        {chain_pool, chain_list, chain_sorted},
    };
    for (const Case& c : cases) {
        // The cases reuse names such as A and B with other requirements, so each one starts from
        // an empty pool.
        manager_ = std::make_shared<PackageManager>();
        Pool(c.pool);
        const auto transaction = Transaction(c.list);
        // Must be in place before the sort, since the sort reports a cycle through an assertion.
        // None of these graphs has a cycle, so no report may appear, not even for the package that
        // requires its own name.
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
    // A find result of 0 means the report starts with this text. It stops before the line number,
    // so edits that move the assertion do not break the test.
    EXPECT_EQ(asserts.Reports()[0].find("Assertion failed: !\"Cycle dependency found in "
                                        "package-list!\", file linux_install/engine/"
                                        "install_transaction, line "),
              0u)
        << asserts.Reports()[0];
    // With a cycle no order can satisfy all requirements, so only the contents are compared:
    // nothing may be lost or doubled.
    std::vector<std::string> names = PackageNames(transaction->GetPackages());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
}

// The walk the sort replaced: at each place, a package with a dependency standing before it
// swaps places with the first such one and is looked at again there; null where it gives up on a
// cycle.
std::optional<std::vector<std::string>> SwappingWalk(
    std::vector<std::string> list, const std::map<std::string, std::vector<std::string>>& needs) {
    // Must mirror the list after every swap. It holds one place per name, so the names in the list
    // have to be distinct, as they are in the random test.
    std::map<std::string, size_t> positions;
    for (size_t i = 0; i < list.size(); ++i) positions[list[i]] = i;
    size_t swaps = 0;
    for (size_t current = 0; current < list.size();) {
        // A copy, because the swap below overwrites list[current] while the name is still needed
        // to update positions.
        const std::string package = list[current];
        bool swapped = false;
        // The at call throws for a name without an entry, so the caller must supply one for each
        // listed package, even if it is empty.
        for (const std::string& need : needs.at(package)) {
            const auto found = positions.find(need);
            // Passes over needs outside the list, such as a library name, and needs that already
            // stand after the package. Equality covers a package that needs itself.
            if (found == positions.end() || found->second >= current) continue;
            const size_t target = found->second;
            std::swap(list[target], list[current]);
            positions[package] = target;
            found->second = current;
            // Goes back to the earlier place because the moved package may have another need
            // standing before that. The need it displaced is looked at again when the walk returns
            // to the later place.
            current = target;
            swapped = true;
            break;
        }
        if (!swapped) {
            // The bound is what ends the walk on a cycle. With A needing B, B needing A and the
            // list A, B, the two trade places forever; the limit is 2 * 2 = 4, so the fifth swap
            // returns null.
            ++current;
        } else if (++swaps > list.size() * list.size()) {
            return std::nullopt;
        }
    }
    return list;
}

// A package of a random graph that counts how often its requirements are read.
class CountingPackage : public PackageImpl {
public:
    CountingPackage(std::string name, std::vector<std::string> needs)
        : name_(std::move(name)), needs_(std::move(needs)) {}
    Processor::String Query(int32_t field) override {
        return field == kPackageName ? Processor::String::fromUTF8(name_) : Processor::String();
    }
    void GetDependencies(DependencyList& dependencies) override {
        // Counted per call and not per requirement, so the test can demand that sorting reads each
        // package exactly once.
        ++reads;
        for (const std::string& name : needs_)
            dependencies.push_back(std::make_unique<NameDependency>(WidenBytes(name)));
    }
    uint64_t GetSize() override { return 0; }
    bool IsLocalRpm() override { return false; }
    int reads = 0;

private:
    std::string name_;
    std::vector<std::string> needs_;
};

// On random graphs the sort reports a cycle exactly where the walk gave up on one, and puts every
// package before what it needs otherwise; on a list already in removal order, and on chains in
// install order (one to three, interleaved), it gives the walk's order, and like the walk it leaves
// every package that nothing links in its place.
TEST_F(InstallTransactionTest, RandomGraphsAgreeWithTheSwappingWalk) {
    // The fixed seed makes a failing trial repeatable with the same standard library. Another
    // library may shuffle differently and so produce other graphs.
    std::mt19937 random(20240517);
    enum Shape { kShuffled, kRemovalOrder, kInstallChains };
    for (int trial = 0; trial < 3000; ++trial) {
        // One to nine packages, so the single-package list is covered as well.
        const size_t count = 1 + random() % 9;
        const Shape shape = static_cast<Shape>(trial % 3);
        std::vector<std::string> order;  // a removal order: dependents first
        for (size_t i = 0; i < count; ++i) order.push_back("P" + std::to_string(i));
        std::shuffle(order.begin(), order.end(), random);
        std::map<std::string, std::vector<std::string>> needs;
        // Holds for every twelfth trial, unless only one package was drawn. With a single package
        // the first and the last would be the same one.
        const bool with_cycle = shape == kShuffled && trial % 4 == 0 && count > 1;
        std::vector<size_t> chain(count);
        // The division comes before the remainder, so the chain trials 2, 5 and 8 draw from one,
        // two and three chain numbers, and trial 11 starts over with one.
        for (size_t& own : chain) own = random() % (1 + trial / 3 % 3);
        for (size_t i = 0; i < count; ++i) {
            std::vector<std::string>& own = needs[order[i]];
            if (shape == kInstallChains) {
                // Links a package to the next one with the same chain number. With chain numbers
                // 0, 1, 0 the first package needs the third and the second needs nothing.
                const auto next = std::find(chain.begin() + i + 1, chain.end(), chain[i]);
                if (next != chain.end()) own.push_back(order[next - chain.begin()]);
                continue;
            }
            // Needs point only to later packages in order, so the graph has no cycle at this stage
            // and order itself is a valid result.
            for (size_t j = i + 1; j < count; ++j)
                if (random() % 3 == 0) own.push_back(order[j]);
            // A requirement that no listed package is named after. It must neither move its
            // package nor count as a link below.
            if (random() % 5 == 0) own.push_back("libc.so.6");
            std::shuffle(own.begin(), own.end(), random);
        }
        // Closes a cycle only if the first package reaches the last through its needs. Otherwise
        // the graph stays free of cycles, which is why the checks below go by the outcome of the
        // walk and not by with_cycle.
        if (with_cycle) needs[order.back()].push_back(order.front());
        std::vector<std::string> list = order;
        if (shape == kShuffled) std::shuffle(list.begin(), list.end(), random);
        // Reversing a removal order puts dependencies first, the order of an installation.
        if (shape == kInstallChains) std::reverse(list.begin(), list.end());

        // Declared before the transaction, so the packages are destroyed after it. The unique
        // pointers also keep their addresses fixed while the map grows.
        std::map<std::string, std::unique_ptr<CountingPackage>> packages;
        InstallTransaction transaction(manager_, method_, false);
        for (const std::string& name : list) {
            packages[name] = std::make_unique<CountingPackage>(name, needs[name]);
            transaction.AddPackage(*packages[name]);
        }
        test_support::AssertCapture asserts;
        transaction.SortByDependencies();
        const std::vector<std::string> sorted = PackageNames(transaction.GetPackages());
        const auto walked = SwappingWalk(list, needs);
        SCOPED_TRACE(testing::PrintToString(list));
        // The walk decides what is expected: no report where it finished, exactly one where it
        // gave up.
        ASSERT_EQ(asserts.Reports().size(), walked ? 0u : 1u);
        EXPECT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), list.begin(), list.end()));
        // Checked before cyclic graphs are left out, so a cycle must not cause repeated reads
        // either.
        for (const auto& [name, package] : packages) EXPECT_EQ(package->reads, 1) << name;
        if (!walked) continue;
        std::map<std::string, size_t> place;
        for (size_t i = 0; i < sorted.size(); ++i) place[sorted[i]] = i;
        for (const auto& [name, own] : needs)
            for (const std::string& need : own) {
                // Skips needs outside the list. Looking them up with the index operator would
                // insert them at place 0 and make the comparison wrong.
                if (place.count(need) != 0) {
                    EXPECT_LT(place[name], place[need]) << name;
                }
            }
        // A shuffled list can have several valid orders, and the sort may choose another than the
        // walk. For the other two shapes the results must be identical.
        if (shape != kShuffled) {
            EXPECT_EQ(sorted, *walked);
        }
        // The walk never moves a package that nothing links, and neither does the sort.
        for (size_t i = 0; i < list.size(); ++i) {
            // A package counts as linked if it needs a listed package or if some package needs it.
            // One that needs only libc.so.6 is not linked and must keep its index.
            const bool linked =
                std::any_of(needs[list[i]].begin(), needs[list[i]].end(),
                            [&](const std::string& need) { return packages.count(need) != 0; }) ||
                std::any_of(needs.begin(), needs.end(), [&](const auto& entry) {
                    return std::count(entry.second.begin(), entry.second.end(), list[i]) != 0;
                });
            if (!linked) {
                EXPECT_EQ(sorted[i], list[i]);
            }
        }
    }
}

// A brings in B, and B brings in C. The names libfoo.so and rpmlib(PayloadIsXz) match nothing in
// the pool and are passed over without an error, and B's need for A adds no second A.
TEST_F(InstallTransactionTest, DependenciesAreResolvedFromThePool) {
    Pool({"A:B,libfoo.so", "B:C,A", "C:rpmlib(PayloadIsXz)", "D", "E:C"});
    // Level 3 lets debug lines through, so the comparison below shows that this one message is all
    // that gets logged.
    test_support::LogCapture log(3);
    const auto transaction = Transaction({"A", "E"});
    PackageList added;
    transaction->CheckDependencies(&added);
    // C, which E needs, was added for B before E's turn.
    EXPECT_EQ(PackageNames(transaction->GetPackages()),
              (std::vector<std::string>{"A", "E", "B", "C"}));
    EXPECT_EQ(PackageNames(added), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Checking dependencies"});

    // The argument that collects added packages may be left out. Here nothing is added, since C
    // requires only a capability.
    const auto only_capability = Transaction({"D", "C"});
    only_capability->CheckDependencies();
    EXPECT_EQ(PackageNames(only_capability->GetPackages()), (std::vector<std::string>{"D", "C"}));
}

TEST_F(InstallTransactionTest, FeaturesAddTheirPackagesAndRegistryEntries) {
    Pool({"Agent:Shared", "Module:Shared", "Shared"});
    // The definition lists only Shared, yet the results below also hold the package named like the
    // feature, placed after the listed one.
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
    // Shared appears once per feature; adding a set does not merge duplicates.
    EXPECT_EQ(PackageNames(transaction.GetPackages()),
              (std::vector<std::string>{"Shared", "Agent", "Shared", "Module"}));
    ASSERT_EQ(transaction.GetRegistryEntries().size(), 2u);
    EXPECT_EQ(transaction.GetRegistryEntries()[0]->key, u"A");
    EXPECT_EQ(transaction.GetRegistryEntries()[1]->key, u"M");
    // The entries have equal contents but are different objects, so the transaction holds copies
    // and does not share them with the feature.
    EXPECT_NE(transaction.GetRegistryEntries()[0].get(), agent->GetRegistryEntries()[0].get());
    EXPECT_EQ(transaction.GetPackageManager(), manager_);
    EXPECT_EQ(transaction.GetInstallMethod(), method_);
    EXPECT_FALSE(transaction.IsUninstall());
}

// Shared is listed twice and counts twice: 1000 + 2500 + 1000 + 5000000000 = 5000004500. The sum
// is above 4294967295, so a 32-bit total would overflow.
TEST_F(InstallTransactionTest, TotalsCountEveryListedPackage) {
    SizedPackage shared("shared", 1000), agent("agent", 2500), big("big", 5000000000ull);
    InstallTransaction transaction(manager_, method_, false);
    EXPECT_EQ(transaction.GetTotalSize(), 0u);
    for (Package* package : std::vector<Package*>{&shared, &agent, &shared, &big})
        transaction.AddPackage(*package);
    EXPECT_EQ(transaction.GetTotalSize(), 5000004500ull);
}

// The name blkshot_modules wins even when blkshot26_modules stands earlier in the list; the latter
// is taken only when the former is absent. With neither, or with an empty list, the result is
// null.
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
    // The other transaction is still empty here, so nothing may be taken out, and the doubled B
    // stays.
    transaction->ExcludePackagesOf(other);
    EXPECT_EQ(PackageNames(transaction->GetPackages()),
              (std::vector<std::string>{"A", "B", "C", "B"}));
    for (Package* package : std::vector<Package*>{&other_b, &other_z, &lower_c})
        other.AddPackage(*package);
    // The match is by name and not by object: other_b is not the pool's B, yet both listed entries
    // of B go. Z matches nothing, and the lower-case c leaves C alone because case counts.
    transaction->ExcludePackagesOf(other);
    EXPECT_EQ(PackageNames(transaction->GetPackages()), (std::vector<std::string>{"A", "C"}));
}

TEST_F(InstallTransactionTest, TheXmlFormRoundTrips) {
    Pool({"A:B", "B"});
    // Mixes valid entries with ones to pass over: Unknown is not in the pool, and the something
    // tag is ignored although it names A. The custom-file without attributes is kept, with an
    // empty directory and name.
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

    // The output describes the pool's packages and not the record that was read: B was recorded
    // with version 0 and is written with version 1, and A gains its dependency on B. Packages keep
    // their order of loading.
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
