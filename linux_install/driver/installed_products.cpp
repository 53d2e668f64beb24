// The maker's installed products: each keeps its uninstaller in "<base>/<product>/uninstall".
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/services/product_dirs.h"

namespace {

// True when the product directory holds an entry "uninstall" whose "uninstall" is executable;
// false too when the directory cannot be listed, which `listed` tells.
bool HasUninstaller(const std::string& product, bool& listed) {
    dirent** entries = nullptr;
    const int count = scandir(product.c_str(), &entries, nullptr, alphasort);
    listed = count >= 0;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (strcmp(entries[i]->d_name, "uninstall") == 0)
            found = access((product + "/uninstall/uninstall").c_str(), X_OK) == 0;
        free(entries[i]);
    }
    free(entries);
    return found;
}

}  // namespace

void FindInstalledUninstallDir(std::vector<std::string>& directories) {
    const std::string base = GetBaseDir();
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string product = base + "/" + entry->d_name;
        // A path too long for the system to open names no product.
        struct stat status;
        if ((product + "/uninstall/uninstall").size() >= PATH_MAX ||
            stat(product.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            continue;
        bool listed = false;
        if (HasUninstaller(product, listed)) directories.push_back(product + "/uninstall");
        if (!listed) break;
    }
    closedir(dir);
}
