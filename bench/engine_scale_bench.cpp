// How the engine's work on package lists grows with their length: dependency ordering of 20, 200
// and 2,000 packages listed in install order and in removal order, and the reading of an
// "install.xml" feature, the name look-ups and the dependency resolution over lists of 10, 1,000
// and 10,000 packages. Each row gives the time of one run (median of the rounds) and its growth
// against n log n from the smallest size: 1.0 grows like n log n, more grows faster (goal <= 1).
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "core/xml/xml_tag.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/name_dependency.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_manager.h"
#include "linux_install/engine/package_set.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/xml_trees.h"

namespace {

std::string Name(size_t i) { return "vt-scale-" + std::to_string(i); }

// A record of `count` packages, each needing the next two.
std::string Record(size_t count) {
    std::string xml = "<install-transaction>";
    for (size_t i = 0; i < count; ++i) {
        xml += "<package name=\"" + Name(i) + "\" version=\"1\" release=\"1\">";
        for (size_t next = i + 1; next < count && next <= i + 2; ++next)
            xml += "<dependency name=\"" + Name(next) + "\"/>";
        xml += "</package>";
    }
    return xml + "</install-transaction>";
}

// Milliseconds of one call, the median of the rounds, each round repeating it enough times to
// measure a small size.
double MedianMs(size_t count, const std::function<void()>& run) {
    const size_t repeats = count >= 2000 ? 1 : 2000 / count;
    const auto times = bench::TimeRounds({[&] {
        for (size_t i = 0; i < repeats; ++i) run();
    }});
    return bench::Median(times[0]) / static_cast<double>(repeats);
}

void PrintGrowth(const char* operation, const std::vector<size_t>& sizes,
                 const std::function<double(size_t)>& measure) {
    double first_ms = 0;
    for (size_t n : sizes) {
        const double ms = measure(n);
        if (n == sizes.front()) first_ms = ms;
        const double n0 = static_cast<double>(sizes.front());
        const double scale =
            (static_cast<double>(n) * std::log2(static_cast<double>(n))) / (n0 * std::log2(n0));
        const double growth = ms / first_ms / scale;
        std::printf("%-44s n=%-6zu %10.4f ms  growth against n log n %5.2f (goal <= 1)%s\n",
                    operation, n, ms, growth, growth <= 1 ? "" : "  MISSED");
    }
    std::fflush(stdout);
}

}  // namespace

int main() {
    test_support::FakeDriverScope driver;

    for (const bool install_order : {true, false}) {
        PrintGrowth(install_order ? "SortByDependencies, install order"
                                  : "SortByDependencies, removal order",
                    {20, 200, 2000}, [&](size_t n) {
                        auto manager = std::make_shared<PackageManager>();
                        manager->LoadDescriptions(*test_support::ParseXml(Record(n)));
                        const PackageList& pool = manager->GetPackages();
                        return MedianMs(n, [&] {
                            InstallTransaction transaction(manager, nullptr, false);
                            for (size_t i = 0; i < n; ++i)
                                transaction.AddPackage(*pool[install_order ? n - 1 - i : i]);
                            transaction.SortByDependencies();
                            bench::Require(transaction.GetPackages()[0] == pool[0], "the order");
                        });
                    });
    }

    PrintGrowth("install.xml feature of n packages", {10, 1000, 10000}, [&](size_t n) {
        auto manager = std::make_shared<PackageManager>();
        manager->LoadDescriptions(*test_support::ParseXml(Record(n)));
        std::string xml = "<msidb><feature_def name=\"" + Name(0) + "\">";
        for (size_t i = n; i-- > 1;) xml += "<package name=\"" + Name(i) + "\"/>";
        const auto description = test_support::ParseXml(xml + "</feature_def></msidb>");
        return MedianMs(n, [&] {
            PackageSetManager features(manager->GetPackages());
            features.Load(*description);
            bench::Require(features[0].GetPackages().size() == n, "the feature's packages");
        });
    });

    PrintGrowth("Find and FindSatisfying of every name", {10, 1000, 10000}, [&](size_t n) {
        auto manager = std::make_shared<PackageManager>();
        manager->LoadDescriptions(*test_support::ParseXml(Record(n)));
        std::vector<std::unique_ptr<NameDependency>> needs;
        for (size_t i = 0; i < n; ++i)
            needs.push_back(std::make_unique<NameDependency>(WidenBytes(Name(n - 1 - i))));
        return MedianMs(n, [&] {
            PackageList list;  // searched as it grows, as a transaction's list is
            for (Package* package : manager->GetPackages()) list.Append(package);
            for (size_t i = 0; i < n; ++i) {
                bench::Require(list.Find(Name(i)) != nullptr, "Find");
                bench::Require(list.FindSatisfying(*needs[i]) != nullptr, "FindSatisfying");
            }
        });
    });

    PrintGrowth("CheckDependencies of a chain of n packages", {10, 1000, 10000}, [&](size_t n) {
        auto manager = std::make_shared<PackageManager>();
        manager->LoadDescriptions(*test_support::ParseXml(Record(n)));
        return MedianMs(n, [&] {
            InstallTransaction transaction(manager, nullptr, false);
            transaction.AddPackage(*manager->GetPackages()[0]);
            transaction.CheckDependencies();
            bench::Require(transaction.GetPackages().size() == n, "the resolved packages");
        });
    });
    return 0;
}
