/*
 * Holds the contents of one transaction: packages, registry entries and custom files, filled from
 * package sets or XML and written back as XML. CheckDependencies adds packages known to the
 * manager for requirements the list does not satisfy itself. SortByDependencies rearranges the
 * list so that a package comes before those it needs, which is the order for removal. Sorting
 * considers only packages already in the list, so providers have to be added before they can be
 * ordered.
 */
#include "linux_install/engine/install_transaction.h"

#include <numeric>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Groups of list positions that requirements link, in either direction.
class LinkedGroups {
public:
    // Each position starts as a group of its own, being its own parent.
    explicit LinkedGroups(size_t count) : parent_(count), size_(count, 1) {
        std::iota(parent_.begin(), parent_.end(), size_t{0});
    }

    void Link(size_t a, size_t b) {
        a = Find(a);
        b = Find(b);
        if (a == b) return;
        // The smaller group goes under the larger one, which keeps the parent chains short.
        if (size_[a] < size_[b]) std::swap(a, b);
        parent_[b] = a;
        size_[a] += size_[b];
    }

    // Returns the group's representative, pointing visited positions at their grandparents on the
    // way so that later searches are shorter.
    size_t Find(size_t at) {
        while (parent_[at] != at) at = parent_[at] = parent_[parent_[at]];
        return at;
    }

private:
    std::vector<size_t> parent_;
    std::vector<size_t> size_;
};

}  // namespace

InstallTransaction::InstallTransaction(std::shared_ptr<PackageManager> manager,
                                       std::shared_ptr<InstallMethod> method, bool uninstall)
    : manager_(std::move(manager)), method_(std::move(method)), uninstall_(uninstall) {}

InstallTransaction::~InstallTransaction() = default;

// Packages are taken over as pointers, while registry entries are added as copies.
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
            // A package name the manager does not know is skipped without an error.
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
        // The dependencies are held in a list of their own, so appending to `packages_` inside the
        // loop does not disturb this iteration.
        for (const auto& dependency : DependenciesOf(*packages_[i])) {
            if (packages_.IsSatisfied(*dependency)) continue;
            Package* provider = manager_->GetPackages().FindSatisfying(*dependency);
            // A requirement nobody known provides is left open here; the install phase asks the
            // system about it.
            if (provider == nullptr) continue;
            packages_.Append(provider);
            if (added != nullptr) added->Append(provider);
        }
    }
}

void InstallTransaction::SortByDependencies() {
    const size_t count = packages_.size();
    // A dependency names the last package of its name in the list; one on the package's own
    // name orders nothing.
    std::unordered_map<std::u16string, size_t> positions;
    std::vector<std::u16string> names(count);
    for (size_t i = 0; i < count; ++i) {
        names[i] = ToUtf16(packages_[i]->GetName());
        // A later package of the same name overwrites the earlier position.
        positions[names[i]] = i;
    }
    std::unordered_map<Package*, std::vector<size_t>> read;
    std::vector<const std::vector<size_t>*> needs(count);
    for (size_t i = 0; i < count; ++i) {
        // Keyed by pointer, so a package listed twice has its dependencies read once. `needs` may
        // point at the mapped vectors because an unordered_map keeps its elements in place when it
        // rehashes.
        auto [entry, first] = read.try_emplace(packages_[i]);
        if (first) {
            for (const auto& dependency : DependenciesOf(*packages_[i])) {
                const auto found = positions.find(ToUtf16(dependency->GetName()));
                if (found != positions.end() && names[found->second] != names[i])
                    entry->second.push_back(found->second);
            }
        }
        needs[i] = &entry->second;
    }

    // Depth first from the end of the list, each package after what it needs: the install
    // order, whose reverse is the removal order. A list already in removal order stays as it is.
    enum class Mark : unsigned char { kNew, kOpen, kDone };
    std::vector<Mark> marks(count, Mark::kNew);
    std::vector<size_t> install_order;
    install_order.reserve(count);
    // An explicit stack instead of recursion, so a long dependency chain does not use up the call
    // stack.
    std::vector<std::pair<size_t, size_t>> stack;  // a package and the next of its needs
    bool cycle = false;
    for (size_t start = count; start-- > 0;) {
        if (marks[start] != Mark::kNew) continue;
        marks[start] = Mark::kOpen;
        stack.emplace_back(start, 0);
        while (!stack.empty()) {
            // These are references into the top of the stack. Pushing can move the elements, so
            // `next` is advanced before the push and neither name is used after it.
            auto& [at, next] = stack.back();
            if (next < needs[at]->size()) {
                const size_t need = (*needs[at])[next++];
                // An open package is still on the stack, so meeting it again closes a cycle. The
                // link is then passed over, which lets the walk finish with some order.
                if (marks[need] == Mark::kOpen) cycle = true;
                if (marks[need] != Mark::kNew) continue;
                marks[need] = Mark::kOpen;
                stack.emplace_back(need, 0);
                continue;
            }
            marks[at] = Mark::kDone;
            install_order.push_back(at);
            stack.pop_back();
        }
    }
    if (cycle)
        Common::SafeAssert("!\"Cycle dependency found in package-list!\"", kSource, __LINE__);

    // Packages that no requirement links keep their places: each linked group takes the places
    // it had, in removal order.
    LinkedGroups groups(count);
    for (size_t i = 0; i < count; ++i)
        for (const size_t need : *needs[i]) groups.Link(i, need);
    // `count` marks the end of a group's places. It is never used as an index, since a group has
    // exactly as many members as places.
    std::vector<size_t> free_place(count, count);  // by group: its first place not yet taken
    std::vector<size_t> next_place(count);         // by place: the group's place after it
    // Walking backwards leaves each group's places chained in ascending order, starting at its
    // lowest.
    for (size_t place = count; place-- > 0;) {
        size_t& first = free_place[groups.Find(place)];
        next_place[place] = first;
        first = place;
    }
    std::vector<Package*> removal_order(count);
    // Take the list [lib, x, app] where app needs lib. The install order is lib, app, x, and the
    // group of lib and app owns places 0 and 2. Read in reverse, x takes place 1, app place 0 and
    // lib place 2, giving [app, x, lib].
    for (auto it = install_order.rbegin(); it != install_order.rend(); ++it) {
        size_t& first = free_place[groups.Find(*it)];
        removal_order[first] = packages_[*it];
        first = next_place[first];
    }
    packages_.Reorder(std::move(removal_order));
}

// Compares by name only, so a different version of a package in `other` is excluded too.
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

// "blkshot_modules" wins when both are listed; the result is null when neither is.
Package* InstallTransaction::FindSnapshotModulePackage() const {
    Package* package = packages_.Find(std::string("blkshot_modules"));
    return package != nullptr ? package : packages_.Find(std::string("blkshot26_modules"));
}

std::unique_ptr<Common::XmlTag> InstallTransaction::ToXml() const {
    auto element = std::make_unique<Common::XmlTag>("install-transaction");
    // Each child is released from its unique_ptr, leaving its ownership to the element. Packages
    // come first, then registry entries, then custom files.
    for (Package* package : packages_)
        element->InsertChildAtText(element->Text.end(), package->ToXml().release());
    for (const auto& entry : registry_entries_)
        element->InsertChildAtText(element->Text.end(), entry->ToXml().release());
    for (const auto& file : custom_files_)
        element->InsertChildAtText(element->Text.end(), file->ToXml().release());
    return element;
}
