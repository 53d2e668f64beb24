/*
 * Decides which elements of a package list stand in for an "if" element, by comparing the version
 * of the running kernel or of glibc with the one the element names. A table leads from the
 * component's name to the function that fetches its version, and the relation becomes a code for
 * CompareVersions. A malformed element throws before the comparison, while a version that cannot
 * be determined is only logged and then compared as empty text.
 */
#include "linux_install/engine/install_conditions.h"

#include <string>

#include "core/xml/xml_tag.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/install_conditions_detail.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/versions.h"

namespace {

constexpr char kSource[] = "linux_install/engine/install_conditions";

// Known for the rest of the process once found; asked again while unknown.
std::string g_glibc_version;

std::string KernelVersion() { return GetKernelRelease(); }

std::string GlibcVersion() {
    if (g_glibc_version.empty()) g_glibc_version = GetGlibcVersion();
    return g_glibc_version;
}

struct Component {
    const char* name;
    std::string (*version)();
};

// Names are matched exactly, case included; a new component needs only a row here.
const Component kComponents[] = {{"kernel", KernelVersion}, {"glibc", GlibcVersion}};

}  // namespace

namespace Engine::detail {

void ForgetGlibcVersionForTesting() { g_glibc_version.clear(); }

}  // namespace Engine::detail

std::vector<const Common::XmlTag*> ChooseIfBranches(const Common::XmlTag& condition) {
    const std::string component = condition.GetAttributeString("component", "");
    const std::string relation = condition.GetAttributeString("condition", "eq");
    const std::string version = condition.GetAttributeString("version", "");

    const Component* found = nullptr;
    for (const Component& known : kComponents) {
        if (component == known.name) found = &known;
    }
    if (found == nullptr)
        ThrowInternalError(kSource, __LINE__, "Unknown component: \"%s\"", component.c_str());
    const std::string used = found->version();
    InstallerLog::Info("Used version of \"%s\" is \"%s\"", component.c_str(), used.c_str());

    const int32_t code = ConditionCode(relation);
    // A missing "version" arrives here as empty text and throws, whereas a missing "condition" has
    // already become "eq".
    if (relation.empty() || version.empty() || code == kConditionUnknown)
        ThrowInternalError(kSource, __LINE__,
                           "Bad <if>: component=\"%s\" condition=\"%s\" version=\"%s\"",
                           component.c_str(), relation.c_str(), version.c_str());
    if (used.empty())
        InstallerLog::Warning("Cannot determine version of used %s", component.c_str());

    // The returned pointers refer into the tree of `condition`, so they are usable only while that
    // tree lives.
    if (CompareVersions(code, used, version)) return {&condition};
    std::vector<const Common::XmlTag*> branches;
    for (const Common::XmlTag* child : condition.Children) {
        if (child != nullptr && child->Name == "else") branches.push_back(child);
    }
    return branches;
}
