// Packages as the installer sees them, whatever their source (an RPM file of the package
// container, a description read from "uninstall.xml", a package that yum resolves), and their
// requirements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "processor/string.h"

namespace Common {
class XmlTag;
}

class Package;

// Fields of Package::Query.
enum PackageField : int32_t {
    kPackageName = 0,
    kPackageSummary = 1,
    kPackageDescription = 2,
    kPackageVersion = 3,
    kPackageRelease = 4,
    kPackageVendor = 5,
};

// The install transaction marks what it has handled in its current pass.
class Processable {
public:
    bool IsProcessed() const { return processed_; }
    void SetProcessed(bool processed) { processed_ = processed; }

private:
    bool processed_ = false;
};

// A requirement of a package. Only packages named GetName() can satisfy it, so that lists find
// the candidates by name.
class PackageDependency {
public:
    virtual ~PackageDependency();
    virtual bool IsSatisfiedBy(Package& package) const = 0;
    virtual std::unique_ptr<PackageDependency> Clone() const = 0;
    // A new "dependency" element.
    virtual std::unique_ptr<Common::XmlTag> ToXml() const = 0;
    virtual Processor::String GetName() const = 0;
};

using DependencyList = std::vector<std::unique_ptr<PackageDependency>>;

// A package that cannot be installed beside the one that names it, in the versions the range
// gives: the sense bits of `flags` (2 less, 4 greater, 8 equal) against `version`; no sense bits
// means every version.
struct PackageConflict {
    std::string name;
    uint32_t flags = 0;
    std::string version;

    bool operator==(const PackageConflict& other) const {
        return name == other.name && flags == other.flags && version == other.version;
    }
};

class Package : public Processable {
public:
    virtual Processor::String GetName() = 0;
    virtual Processor::String GetSummary() = 0;
    virtual Processor::String GetDescription() = 0;
    virtual Processor::String GetVersion() = 0;
    virtual Processor::String GetRelease() = 0;
    virtual Processor::String GetVendor() = 0;
    // Puts the requirements into `dependencies`; the caller owns them.
    virtual void GetDependencies(DependencyList& dependencies) = 0;
    // Bytes installed.
    virtual uint64_t GetSize() = 0;
    // Puts the packages it conflicts with into `conflicts`, each with its version range.
    virtual void GetConflicts(std::vector<PackageConflict>& conflicts) = 0;
    // The RPM file's path, or null when the package has none.
    virtual const char* GetFilePath() = 0;
    // The name, then "-" and the version and "-" and the release where they are not empty.
    virtual Processor::String GetFullName() = 0;
    // A new "package" element with the name, version and release and one "dependency" child
    // per requirement.
    virtual std::unique_ptr<Common::XmlTag> ToXml() = 0;
    virtual ~Package();
    // True for an RPM file that rpm installs.
    virtual bool IsLocalRpm() = 0;
    // The text of one PackageField.
    virtual Processor::String Query(int32_t field) = 0;
};

// What every kind of package shares: the named fields through Query, no conflicts, no file.
class PackageImpl : public Package {
public:
    Processor::String GetName() override { return Query(kPackageName); }
    Processor::String GetSummary() override { return Query(kPackageSummary); }
    Processor::String GetDescription() override { return Query(kPackageDescription); }
    Processor::String GetVersion() override { return Query(kPackageVersion); }
    Processor::String GetRelease() override { return Query(kPackageRelease); }
    Processor::String GetVendor() override { return Query(kPackageVendor); }
    void GetConflicts(std::vector<PackageConflict>&) override {}
    const char* GetFilePath() override { return nullptr; }
    Processor::String GetFullName() override;
    std::unique_ptr<Common::XmlTag> ToXml() override;
};

// Package texts to and from the UTF-16 strings of XML attributes.
std::u16string ToUtf16(const Processor::String& text);
Processor::String FromUtf16(const std::u16string& text);
// A narrow text widened byte by byte.
Processor::String WidenBytes(const std::string& text);
