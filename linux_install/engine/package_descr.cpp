/*
 * Turns a "package" element into a package held in memory. The constructor reads the attributes
 * and makes a NameDependency for each named requirement; later calls answer from the members. Such
 * a package has no file and reports size 0, and the fields the XML does not carry read as empty.
 */
#include "linux_install/engine/package_descr.h"

#include "core/xml/xml_tag.h"
#include "linux_install/engine/name_dependency.h"

namespace {

Processor::String Attribute(const Common::XmlTag& element, const char* name) {
    return FromUtf16(element.GetAttribute(name, u""));
}

class PackageDescr : public PackageImpl {
public:
    explicit PackageDescr(const Common::XmlTag& element)
        : name_(Attribute(element, "name")),
          version_(Attribute(element, "version")),
          release_(Attribute(element, "release")) {
        for (const Common::XmlTag* child : element.Children) {
            if (child == nullptr || child->Name != "dependency") continue;
            const Processor::String name = Attribute(*child, "name");
            // NameDependency fits the name to the running system here, so the stored requirement
            // may differ from the one in the XML.
            if (!name.isEmpty()) dependencies_.push_back(std::make_unique<NameDependency>(name));
        }
    }

    Processor::String Query(int32_t field) override {
        switch (field) {
            case kPackageName:
                return name_;
            case kPackageVersion:
                return version_;
            case kPackageRelease:
                return release_;
            default:
                return empty_;  // summary, description and vendor
        }
    }

    void GetDependencies(DependencyList& dependencies) override {
        // Hands out clones because the caller owns what it receives, while dependencies_ must
        // serve later calls. Entries already in the list stay.
        for (const auto& dependency : dependencies_) dependencies.push_back(dependency->Clone());
    }

    uint64_t GetSize() override { return 0; }
    bool IsLocalRpm() override { return false; }

private:
    Processor::String name_;
    Processor::String version_;
    Processor::String release_;
    Processor::String empty_;
    DependencyList dependencies_;
};

}  // namespace

std::unique_ptr<Package> CreatePackageDescr(const Common::XmlTag& element) {
    return std::make_unique<PackageDescr>(element);
}
