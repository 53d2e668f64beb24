// A requirement by package name. A few of the maker's package names are rewritten when the
// dependency is made, to fit the running system: the snapshot module package of 2.4 kernels,
// the C library compatibility package of old C libraries and the dkms build of old shells.
#pragma once

#include "linux_install/engine/package.h"

class NameDependency : public PackageDependency {
public:
    // Applies the rewrites to `name`.
    explicit NameDependency(const Processor::String& name);

    // True when the package's name equals the dependency's exactly (case-sensitive, versions
    // play no part).
    bool IsSatisfiedBy(Package& package) const override;
    // A new dependency of the stored name, rewritten again.
    std::unique_ptr<PackageDependency> Clone() const override;
    // A "dependency" element with the attribute "name".
    std::unique_ptr<Common::XmlTag> ToXml() const override;
    Processor::String GetName() const override { return name_; }

private:
    Processor::String name_;
};
