/*
 * Prints one plain list for scripts or users and returns the exit status of the run.
 * PrintModuleList leaves errors to the exception of ReadBinaryModuleList, while
 * PrintComponentsList reports its own on standard error, so standard output carries names alone.
 * Neither keeps any state between calls.
 */
#include "linux_install/driver/print_options.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/common/resource/resource_file.h"
#include "core/xml/xml.h"
#include "core/xml/xml_tag.h"
#include "linux_install/driver/kernel_module.h"

int PrintModuleList() {
    std::vector<std::string> releases;
    ReadBinaryModuleList(releases);
    for (const std::string& release : releases) printf("%s\n", release.c_str());
    return 0;
}

int PrintComponentsList() {
    const std::unique_ptr<si_file> file(Common::OpenResourceFile("install.xml"));
    if (!file) {
        fprintf(stderr, "Can not open install.xml\n");
        return 1;
    }
    Common::XmlTag* root = nullptr;
    int32_t line = 0;
    int32_t column = 0;
    const bool loaded = Common::LoadXml(root, *file, line, column);
    // Takes the tree over before the result is tested, so whatever a failed load left in root is
    // freed on the error returns too.
    const std::unique_ptr<Common::XmlTag, decltype(&Common::DeleteXmlTag)> owned(
        root, &Common::DeleteXmlTag);
    if (!loaded) {
        fprintf(stderr, "Cannot read install.xml: error in line %i, column %i\n", line, column);
        return 1;
    }
    if (root == nullptr) {
        fprintf(stderr, "Cannot read install.xml: no root tag\n");
        return 1;
    }
    for (const Common::XmlTag* child : root->Children) {
        if (child == nullptr || child->Name != "feature_def") continue;
        // A feature without the attribute reads as 0 and is listed.
        if (child->GetAttributeUInt("basefeature", 0) != 0) continue;
        const std::string name = child->GetAttributeString("name", "");
        if (!name.empty()) printf("%s\n", name.c_str());
    }
    return 0;
}
