// A list of packages in insertion order: the package manager's pool, the packages of a feature
// and of the install transaction. Only an owning list deletes its packages. Searches by name go
// through an index of the names, read once per package when the list is first searched after
// the package was added.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "processor/string.h"

namespace Common {
class XmlTag;
}
class Package;
class PackageDependency;

// Throws the FatalError (message 287) for a package name that a list does not hold.
[[noreturn]] void ThrowPackageNotFound(const std::string& name);

class PackageList {
public:
    using const_iterator = std::vector<Package*>::const_iterator;

    explicit PackageList(bool owning = false) : owning_(owning) {}
    // The packages that the package-list children of `element` name, out of `source`.
    PackageList(const PackageList& source, const Common::XmlTag& element, bool owning);
    ~PackageList();
    PackageList(const PackageList&) = delete;
    PackageList& operator=(const PackageList&) = delete;

    // Appends the packages that the children of `element` name, out of `source`: "package"
    // names one, "if" stands for the children of its chosen branch; "else", "title",
    // "description" and "reg-value" add nothing. On an error nothing is appended: FatalError
    // for a package that `source` does not hold, InternalError for any other element or a bad
    // "if".
    void Parse(const PackageList& source, const Common::XmlTag& element);

    // The first package of exactly that name, or null; a narrow name is widened byte by byte.
    Package* Find(const Processor::String& name) const;
    Package* Find(const std::string& name) const;
    // The first package that satisfies the dependency, or null.
    Package* FindSatisfying(const PackageDependency& dependency) const;
    bool IsSatisfied(const PackageDependency& dependency) const;

    void Append(Package* package) { packages_.push_back(package); }
    // Puts the list's own packages into the order of `order`, which holds each of them as often
    // as the list does.
    void Reorder(std::vector<Package*> order);
    // Takes every package for which `drop` is true out of the list (deleting none, also in an
    // owning list); the others keep their order.
    void RemoveIf(const std::function<bool(Package*)>& drop);

    size_t size() const { return packages_.size(); }
    bool empty() const { return packages_.empty(); }
    Package* operator[](size_t index) const { return packages_[index]; }
    const_iterator begin() const { return packages_.begin(); }
    const_iterator end() const { return packages_.end(); }

private:
    // The positions of the packages named `name`, in list order, or null.
    const std::vector<size_t>* PositionsOf(const Processor::String& name) const;
    void ForgetIndex();

    std::vector<Package*> packages_;
    bool owning_;
    // Positions by name of packages_[0, indexed_).
    mutable std::unordered_map<std::u16string, std::vector<size_t>> index_;
    mutable size_t indexed_ = 0;
};
