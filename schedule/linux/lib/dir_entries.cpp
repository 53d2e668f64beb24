/*
 * Reads a folder's entry names into the caller's vector, which is emptied before the open so that
 * a failure leaves no old names behind.
 */
#include "schedule/linux/lib/dir_entries.h"

#include <dirent.h>

#include <cstring>

bool ListEntryNames(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) return false;
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(folder);
    return true;
}
