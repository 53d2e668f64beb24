/*
 * Holds one required package name and matches packages against it. The constructor runs the name
 * through kRewrites and calls a rule's probe only after its name matches, so kernel, C library or
 * shell is queried just for the three affected names. Because Clone goes through the same
 * constructor, a rewritten name must not be the source of another rule, or copies would drift.
 */
#include "linux_install/engine/name_dependency.h"

#include <cstdlib>
#include <string>

#include "core/xml/xml_tag.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/command_output.h"
#include "linux_install/engine/name_dependency_detail.h"
#include "linux_install/engine/versions.h"

namespace {

const char* g_shell_version_command = nullptr;

// Kernels from 2.6 on load the snapshot module built for 2.6.
bool IsKernel26OrLater() {
    const std::string release = GetKernelRelease();
    if (release.empty()) return false;
    // Compares single characters: "2.4.20" fails because '4' is not above '5', "2.6.18" passes on
    // its third character and "3.10" on its first. The size check guards the third one.
    return (release[0] == '2' && release.size() > 2 && release[2] > '5') || release[0] > '2';
}

bool IsGlibcBefore232() { return CompareVersions(kConditionLess, GetGlibcVersion(), "2.3.2"); }

// Shells of major version 1 and 2 need the older dkms.
bool IsOldShell() {
    const std::string output = ReadCommandOutput(
        g_shell_version_command != nullptr ? g_shell_version_command : "echo ${BASH_VERSINFO[0]}");
    if (output.empty()) return false;
    // atoi stops at the line feed after the digits, and output without a leading number gives 0,
    // which counts as not old.
    const int major = atoi(output.c_str());
    return major == 1 || major == 2;
}

struct Rewrite {
    const char16_t* from;
    const char16_t* to;
    bool (*applies)();
};

const Rewrite kRewrites[] = {
    {u"blkshot_modules", u"blkshot26_modules", IsKernel26OrLater},
    {u"veltran-glibc", u"veltran-glibc-compat", IsGlibcBefore232},
    {u"dkms", u"dkms20", IsOldShell},
};

}  // namespace

namespace Engine::detail {

void SetShellVersionCommandForTesting(const char* command) { g_shell_version_command = command; }

}  // namespace Engine::detail

NameDependency::NameDependency(const Processor::String& name) : name_(name) {
    // No rewritten name matches a later rule, so one pass is enough.
    for (const Rewrite& rewrite : kRewrites) {
        if (name_ == Processor::String(rewrite.from) && rewrite.applies()) {
            name_ = Processor::String(rewrite.to);
            break;
        }
    }
}

bool NameDependency::IsSatisfiedBy(Package& package) const { return package.GetName() == name_; }

std::unique_ptr<PackageDependency> NameDependency::Clone() const {
    return std::make_unique<NameDependency>(name_);
}

std::unique_ptr<Common::XmlTag> NameDependency::ToXml() const {
    auto element = std::make_unique<Common::XmlTag>("dependency");
    element->SetAttribute("name", ToUtf16(name_));
    return element;
}
