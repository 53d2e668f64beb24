// Runs the driver services that read named strings of "resource.xml", which the process reads
// once, in a program whose own archive the test made. Each argument is a command answered by
// one line:
//   parent PATH   the directory that stands for "/tmp" from now on (no answer)
//   base          GetBaseDirectory      family   GetProductFamilyDirectory
//   dirs          GetBaseDir, GetProductFamilyDir, GetSystemLibsDir, GetQdmRoleFilePath and
//                 GetInstalledLibraryDir, separated by blanks
//   listed        CertificateFiles(true): its path, then "name=content" of each file in it
#include <cstdio>
#include <string>

#include "enterprise/common/strings/utf8.h"
#include "enterprise/installer/resource_temp_dir/temp_resources_detail.h"
#include "linux_install/driver/registration_services.h"
#include "linux_install/driver/services/product_dirs.h"
#include "tests/support/system_language_seam.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Listing(const std::string& dir) {
    std::string text;
    for (const std::string& name : test_support::ListDirectory(dir))
        text += " " + name + "=" + test_support::ReadFileOrDie(dir + name);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::u16string parent;
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        std::string line;
        if (command == "parent" && i + 1 < argc) {
            parent = Common::U16StringFromUtf8(argv[++i]);
            Driver::detail::SetTempResourcesParentForTesting(parent.c_str());
            continue;
        } else if (command == "base") {
            line = GetBaseDirectory();
        } else if (command == "family") {
            line = GetProductFamilyDirectory();
        } else if (command == "dirs") {
            line = GetBaseDir() + " " + GetProductFamilyDir() + " " + GetSystemLibsDir() + " " +
                   GetQdmRoleFilePath() + " " + GetInstalledLibraryDir();
        } else if (command == "listed") {
            const CertificateFiles files(true);
            line = files.GetPath() + Listing(files.GetPath());
        } else {
            line = "unknown command " + command;
        }
        printf("%s\n", line.c_str());
    }
    return 0;
}
