#include "linux_install/engine/install_transaction.h"

#include <map>
#include <set>

#include "core/common/safe_assert.h"
#include "core/xml/xml_tag.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_manager.h"
#include "linux_install/engine/package_set.h"

namespace {

constexpr char kSource[] = "linux_install/engine/install_transaction";

DependencyList DependenciesOf(Package& package) {
    DependencyList dependencies;
    package.GetDependencies(dependencies);
    return dependencies;
}

}  // namespace

InstallTransaction::InstallTransaction(std::shared_ptr<PackageManager> manager,
                                       std::shared_ptr<InstallMethod> method, bool uninstall)
    : manager_(std::move(manager)), method_(std::move(method)), uninstall_(uninstall) {}

InstallTransaction::~InstallTransaction() = default;

void InstallTransaction::AddPackageSet(const PackageSet& feature) {
    for (Package* package : feature.GetPackages()) packages_.Append(package);
    for (const auto& entry : feature.GetRegistryEntries())
        AddRegistryEntryCopy(registry_entries_, *entry);
}

void InstallTransaction::LoadFromXml(const Common::XmlTag& element) {
    for (const Common::XmlTag* child : element.Children) {
        if (child->Name == "package") {
            Package* package =
                manager_->GetPackages().Find(FromUtf16(child->GetAttribute("name", u"")));
            if (package != nullptr) packages_.Append(package);
        } else if (child->Name == "reg-value") {
            AddRegistryEntryFromXml(registry_entries_, *child);
        } else if (child->Name == "custom-file") {
            custom_files_.push_back(CreateCustomFileFromXml(*child));
        }
    }
}

void InstallTransaction::CheckDependencies(PackageList* added) {
    InstallerLog::Debug("Checking dependencies");
    // The list grows during the walk; appended packages are visited in turn.
    for (size_t i = 0; i < packages_.size(); ++i) {
        for (const auto& dependency : DependenciesOf(*packages_[i])) {
            if (packages_.IsSatisfied(*dependency)) continue;
            Package* provider = manager_->GetPackages().FindSatisfying(*dependency);
            if (provider == nullptr) continue;
            packages_.Append(provider);
            if (added != nullptr) added->Append(provider);
        }
    }
}

void InstallTransaction::SortByDependencies() {
    const size_t count = packages_.size();
    std::map<std::u16string, size_t> positions;
    for (size_t i = 0; i < count; ++i) positions[ToUtf16(packages_[i]->GetName())] = i;
    // An acyclic list is sorted with at most count * (count - 1) / 2 swaps, whereas the walk
    // may take more steps than count * count (a chain listed dependencies first): the limit
    // counts swaps.
    size_t swaps = 0;
    size_t current = 0;
    while (current < count) {
        Package* package = packages_[current];
        bool swapped = false;
        for (const auto& dependency : DependenciesOf(*package)) {
            const auto found = positions.find(ToUtf16(dependency->GetName()));
            if (found == positions.end() || found->second >= current) continue;
            const size_t target = found->second;
            packages_.Swap(target, current);
            positions[ToUtf16(package->GetName())] = target;
            found->second = current;
            // The dependent now stands at `target`: its other dependencies may stand before it.
            current = target;
            swapped = true;
            break;
        }
        if (!swapped) {
            ++current;
        } else if (++swaps > count * count) {
            Common::SafeAssert("!\"Cycle dependency found in package-list!\"", kSource, __LINE__);
            return;
        }
    }
}

void InstallTransaction::ExcludePackagesOf(const InstallTransaction& other) {
    std::set<std::u16string> names;
    for (Package* package : other.packages_) names.insert(ToUtf16(package->GetName()));
    packages_.RemoveIf(
        [&names](Package* package) { return names.count(ToUtf16(package->GetName())) != 0; });
}

uint64_t InstallTransaction::GetTotalSize() const {
    uint64_t total = 0;
    for (Package* package : packages_) total += package->GetSize();
    return total;
}

Package* InstallTransaction::FindSnapshotModulePackage() const {
    Package* package = packages_.Find(std::string("blkshot_modules"));
    return package != nullptr ? package : packages_.Find(std::string("blkshot26_modules"));
}

std::unique_ptr<Common::XmlTag> InstallTransaction::ToXml() const {
    auto element = std::make_unique<Common::XmlTag>("install-transaction");
    for (Package* package : packages_)
        element->InsertChildAtText(element->Text.end(), package->ToXml().release());
    for (const auto& entry : registry_entries_)
        element->InsertChildAtText(element->Text.end(), entry->ToXml().release());
    for (const auto& file : custom_files_)
        element->InsertChildAtText(element->Text.end(), file->ToXml().release());
    return element;
}
