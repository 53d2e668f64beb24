/*
 * Keeps packages in order, fills lists from XML and answers searches by name. Parse resolves names
 * against a source list, so the new list shares that source's package pointers. Searches go
 * through PositionsOf, which first brings the name index up to date. Append leaves the index
 * valid, as it moves no package, while Reorder and RemoveIf change positions and so must drop it.
 * Even a const search may write to the index, so it counts as a modification between threads.
 */
#include "linux_install/engine/package_list.h"

#include <algorithm>

#include "core/xml/xml_tag.h"
#include "linux_install/engine/install_conditions.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/package.h"

namespace {

constexpr char kSource[] = "linux_install/engine/package_list";
constexpr uint32_t kCannotFindPackage = 287;

// Elements of a package list that add nothing.
bool IsInert(const std::string& name) {
    return name == "else" || name == "title" || name == "description" || name == "reg-value";
}

// Walks the children in document order and calls itself for the chosen branches of an "if", so
// their packages land where the "if" stands.
void ReadPackages(const PackageList& source, const Common::XmlTag& element,
                  std::vector<Package*>& out) {
    for (const Common::XmlTag* child : element.Children) {
        if (child == nullptr) ThrowInternalError(kSource, __LINE__, "Internal parser error: tag=0");
        if (child->Name == "package") {
            const std::string name = child->GetAttributeString("name", "");
            Package* package = name.empty() ? nullptr : source.Find(name);
            if (package == nullptr) ThrowPackageNotFound(name);
            out.push_back(package);
        } else if (child->Name == "if") {
            for (const Common::XmlTag* branch : ChooseIfBranches(*child))
                ReadPackages(source, *branch, out);
        } else if (!IsInert(child->Name)) {
            ThrowInternalError(kSource, __LINE__, "Unknown tag \"%s\"", child->Name.c_str());
        }
    }
}

}  // namespace

void ThrowPackageNotFound(const std::string& name) {
    FatalError error;
    error.FormatMessage(kCannotFindPackage, name.c_str());
    throw error;
}

PackageList::PackageList(const PackageList& source, const Common::XmlTag& element, bool owning)
    : owning_(owning) {
    Parse(source, element);
}

PackageList::~PackageList() {
    if (owning_) {
        for (Package* package : packages_) delete package;
    }
}

void PackageList::Parse(const PackageList& source, const Common::XmlTag& element) {
    // Collects first, because ReadPackages may throw halfway; packages_ changes only once the
    // whole element has been read.
    std::vector<Package*> read;
    ReadPackages(source, element, read);
    packages_.insert(packages_.end(), read.begin(), read.end());
}

const std::vector<size_t>* PackageList::PositionsOf(const Processor::String& name) const {
    // Indexes just the packages added since the last search: with 3 indexed and 5 held, it reads
    // the names at positions 3 and 4. A package's name must not change after that.
    for (; indexed_ < packages_.size(); ++indexed_)
        index_[ToUtf16(packages_[indexed_]->GetName())].push_back(indexed_);
    const auto found = index_.find(ToUtf16(name));
    return found != index_.end() ? &found->second : nullptr;
}

void PackageList::ForgetIndex() {
    index_.clear();
    indexed_ = 0;
}

Package* PackageList::Find(const Processor::String& name) const {
    const std::vector<size_t>* positions = PositionsOf(name);
    // An index entry holds at least one position, in rising order, so the front one is the
    // earliest package.
    return positions != nullptr ? packages_[positions->front()] : nullptr;
}

Package* PackageList::Find(const std::string& name) const { return Find(WidenBytes(name)); }

Package* PackageList::FindSatisfying(const PackageDependency& dependency) const {
    const std::vector<size_t>* positions = PositionsOf(dependency.GetName());
    if (positions == nullptr) return nullptr;
    for (const size_t position : *positions) {
        if (dependency.IsSatisfiedBy(*packages_[position])) return packages_[position];
    }
    return nullptr;
}

void PackageList::Reorder(std::vector<Package*> order) {
    packages_ = std::move(order);
    ForgetIndex();
}

void PackageList::RemoveIf(const std::function<bool(Package*)>& drop) {
    packages_.erase(std::remove_if(packages_.begin(), packages_.end(), drop), packages_.end());
    ForgetIndex();
}

bool PackageList::IsSatisfied(const PackageDependency& dependency) const {
    return FindSatisfying(dependency) != nullptr;
}
