/*
 * Supplies the text conversions for package data and the parts of a package that follow from its
 * fields. GetFullName and ToXml ask the virtual getters, which PackageImpl answers through Query,
 * so a kind of package gets both by implementing Query and GetDependencies.
 */
#include "linux_install/engine/package.h"

#include "core/xml/xml_tag.h"

PackageDependency::~PackageDependency() = default;

Package::~Package() = default;

std::u16string ToUtf16(const Processor::String& text) {
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

Processor::String FromUtf16(const std::u16string& text) {
    return Processor::String(text.data(), static_cast<int32_t>(text.size()));
}

Processor::String WidenBytes(const std::string& text) {
    Processor::String wide;
    // The step through unsigned char keeps byte 0xE9 as U+00E9; a signed char would extend to
    // U+FFE9.
    for (const char c : text) wide.append(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return wide;
}

Processor::String PackageImpl::GetFullName() {
    Processor::String name = GetName();
    const Processor::String version = GetVersion();
    // Name "foo", version "1.2" and no release give "foo-1.2".
    if (!version.isEmpty()) name.append(u'-').append(version);
    const Processor::String release = GetRelease();
    if (!release.isEmpty()) name.append(u'-').append(release);
    return name;
}

std::unique_ptr<Common::XmlTag> PackageImpl::ToXml() {
    auto element = std::make_unique<Common::XmlTag>("package");
    element->SetAttribute("name", ToUtf16(GetName()));
    element->SetAttribute("version", ToUtf16(GetVersion()));
    element->SetAttribute("release", ToUtf16(GetRelease()));
    DependencyList dependencies;
    GetDependencies(dependencies);
    for (const auto& dependency : dependencies)
        element->InsertChildAtText(element->Text.end(), dependency->ToXml().release());
    return element;
}
