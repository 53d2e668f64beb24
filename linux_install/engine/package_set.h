// The features of the install description ("feature_def" elements): each names its packages
// out of the package manager's list, carries the registry entries it writes and ends with its
// main package, which shares the feature's identifier.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/package_list.h"

class PackageSet {
public:
    // Builds the feature from a "feature_def" element with packages out of `source`. Throws the
    // errors of the package-list grammar, InternalError without a "name" and FatalError when
    // `source` has no main package of that name.
    PackageSet(const Common::XmlTag& element, const PackageList& source);
    PackageSet(const PackageSet&) = delete;
    PackageSet& operator=(const PackageSet&) = delete;

    const std::string& GetId() const { return id_; }
    // The "display" attribute, else the main package's summary.
    const Processor::String& GetDisplayName() const { return display_name_; }
    // The main package's description.
    const Processor::String& GetDescription() const { return description_; }
    // 100 unless given; the component screen pre-selects features of level 100 or less.
    uint32_t GetLevel() const { return level_; }
    // A base feature is neither offered nor listed.
    bool IsBaseFeature() const { return base_feature_; }
    // The packages of its list in order, then the main package.
    const PackageList& GetPackages() const { return packages_; }
    const RegistryEntryList& GetRegistryEntries() const { return registry_entries_; }
    // Whether the feature may be offered or installed in this run (IsFeatureAvailable).
    bool IsAvailable(const InstallMode& mode) const { return IsFeatureAvailable(id_, mode); }

private:
    PackageList packages_;
    std::string id_;
    Processor::String display_name_;
    Processor::String description_;
    uint32_t level_ = 100;
    RegistryEntryList registry_entries_;
    bool base_feature_ = false;
};

class PackageSetManager {
public:
    // Features take their packages out of `packages`, which must outlive the manager.
    explicit PackageSetManager(const PackageList& packages) : packages_(&packages) {}
    PackageSetManager(const PackageSetManager&) = delete;
    PackageSetManager& operator=(const PackageSetManager&) = delete;

    // Appends a feature for every "feature_def" child of the install description's root, in
    // document order. The first feature that fails ends the load with its error; those before it
    // stay.
    void Load(const Common::XmlTag& root);

    // The first feature with exactly that identifier, or null.
    PackageSet* Find(const std::string& id) const;
    // Empties `ids`, then appends every feature's identifier in load order.
    void GetIds(std::vector<std::string>& ids) const;

    size_t size() const { return features_.size(); }
    PackageSet& operator[](size_t index) const { return *features_[index]; }

private:
    const PackageList* packages_;
    std::vector<std::unique_ptr<PackageSet>> features_;
};
