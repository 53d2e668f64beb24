// Writes "uninstall.xml" records for the test that kills a writer mid-write. Arguments:
//   DIR a         writes record A into DIR once
//   DIR b         writes record B once
//   DIR loop      writes A and B by turns until killed, printing "ready\n" after the first
// The records are large enough that a write takes a while.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/xml/xml_tag.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/engine/uninstall_xml.h"

namespace {

Common::XmlTag* Record(char16_t version) {
    auto* root = new Common::XmlTag("install-transaction");
    for (int i = 0; i < 1000; ++i) {
        auto* package = new Common::XmlTag("package");
        package->SetAttribute("name",
                              u"package-" + Common::U16StringFromUtf8(std::to_string(i).c_str()));
        package->SetAttribute("version", std::u16string(1, version));
        root->InsertChildAtText(root->Text.end(), package);
    }
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::u16string dir = Common::U16StringFromUtf8(argv[1]);
    const std::unique_ptr<Common::XmlTag> a(Record(u'a'));
    const std::unique_ptr<Common::XmlTag> b(Record(u'b'));
    if (strcmp(argv[2], "a") == 0 || strcmp(argv[2], "b") == 0) {
        WriteUninstallXml(dir, argv[2][0] == 'a' ? *a : *b);
        return 0;
    }
    for (bool first = true;; first = false) {
        WriteUninstallXml(dir, *b);
        if (first) {
            printf("ready\n");
            fflush(stdout);
        }
        WriteUninstallXml(dir, *a);
    }
}
