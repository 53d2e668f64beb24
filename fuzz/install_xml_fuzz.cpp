// An install description from arbitrary bytes: the XML reader, then the product information and
// the features with their package lists, conditions and registry entries, against a small pool
// of packages. Every failure must be one of the installer's errors, never a crash.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/file/memfile.h"
#include "core/xml/xml.h"
#include "core/xml/xml_tag.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/services/kernel_info_detail.h"
#include "linux_install/engine/install_description.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_descr.h"
#include "linux_install/engine/package_list.h"
#include "linux_install/engine/package_set.h"

namespace {

using Tree = std::unique_ptr<Common::XmlTag, decltype(&Common::DeleteXmlTag)>;

// The packages of the sample product and two short names.
const PackageList& Pool() {
    static PackageList* pool = [] {
        auto* list = new PackageList(true);
        for (const char* name : {"KeepwellAgent", "Tollivane", "blkshot26_modules",
                                 "blkshot_modules", "dkms", "a", "b"}) {
            Common::XmlTag element("package");
            element.SetAttribute("name", std::u16string(name, name + strlen(name)));
            list->Append(CreatePackageDescr(element).release());
        }
        return list;
    }();
    return *pool;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("VELTRAN_SAFE_ASSERT", "event", 1);  // assertion reports off the console
    Driver::detail::SetKernelReleaseForTesting("3.10.0-1160.el7.x86_64");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<Common::MemoryFile> file(CreateMemoryFile());
    ::Write(*file, data, size);
    file->Rewind();
    Common::XmlTag* loaded = nullptr;
    int32_t line = 0;
    int32_t column = 0;
    const bool ok = Common::LoadXml(loaded, *file, line, column);
    const Tree root(loaded, &Common::DeleteXmlTag);
    if (!ok || root == nullptr) return 0;  // a binary document may hold no element

    ProductInfoTexts info;
    ReadProductInfo(*root, info);
    PackageSetManager features(Pool());
    try {
        features.Load(*root);
    } catch (const Error&) {
    } catch (const Common::Error&) {
    }
    for (size_t i = 0; i < features.size(); ++i) {
        // A feature ends with its main package, which carries its identifier.
        const PackageList& packages = features[i].GetPackages();
        if (packages.empty() ||
            packages[packages.size() - 1]->GetName() != WidenBytes(features[i].GetId()))
            std::abort();
    }
    return 0;
}
