/*
 * Turns each "feature_def" element into a feature: its package list is picked out of the source
 * list, and the package found under the feature's own name supplies the texts the element leaves
 * out. Load builds the features and owns them; Find and GetIds answer from whatever has been
 * loaded so far. Errors raised while a feature is built pass through Load to its caller.
 */
#include "linux_install/engine/package_set.h"

#include "core/common/safe_assert.h"
#include "core/xml/xml_tag.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/package.h"

namespace {

constexpr char kSource[] = "linux_install/engine/package_set";

}  // namespace

PackageSet::PackageSet(const Common::XmlTag& element, const PackageList& source)
    : packages_(source, element, false), id_(element.GetAttributeString("name", "")) {
    if (id_.empty()) ThrowInternalError(kSource, __LINE__, "package-set id not specified");
    display_name_ = FromUtf16(element.GetAttribute("display", u""));
    // Looked up in the whole source list, not in packages_, so the element's own list need not
    // name the main package.
    Package* main = source.Find(id_);
    if (main == nullptr) ThrowPackageNotFound(id_);
    if (display_name_.isEmpty()) display_name_ = main->GetSummary();
    level_ = element.GetAttributeUInt("level", 100);
    base_feature_ = element.GetAttributeUInt("basefeature", 0) != 0;
    description_ = main->GetDescription();
    packages_.Append(main);
    for (const Common::XmlTag* child : element.Children) {
        if (child != nullptr && child->Name == "reg-value")
            AddRegistryEntryFromXml(registry_entries_, *child);
    }
}

void PackageSetManager::Load(const Common::XmlTag& root) {
    for (const Common::XmlTag* child : root.Children) {
        if (child == nullptr) {
            Common::SafeAssert("*i != 0", kSource, __LINE__);
            continue;
        }
        if (child->Name == "feature_def")
            features_.push_back(std::make_unique<PackageSet>(*child, *packages_));
    }
}

PackageSet* PackageSetManager::Find(const std::string& id) const {
    for (const auto& feature : features_) {
        // Load does not reject duplicate identifiers; of two alike, the later one is reachable
        // only by index.
        if (feature->GetId() == id) return feature.get();
    }
    return nullptr;
}

void PackageSetManager::GetIds(std::vector<std::string>& ids) const {
    ids.clear();
    for (const auto& feature : features_) ids.push_back(feature->GetId());
}
