/*
 * Sees to it that the product's RPM database is at its private location. LocatePrivateRpmDb asks
 * HasProductRpmDb about the private directory first; only when that fails does it go through the
 * accounts' home directories, where a database must pass IsTrustedRpmDb and then HasProductRpmDb
 * to be copied. The directories, the expected owner and the account file come from
 * RpmMethodSettings, and rpm and the copying run as shell commands whose exit codes decide the
 * outcome.
 */
#include "linux_install/engine/rpm_database.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <set>

#include "core/linex/shell_quote.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"

namespace {

// Both conditions must hold: with the expected owner, mode 0755 passes, while 0775 and 0757 fail
// on a write bit.
bool IsTrustedEntry(const struct stat& st) {
    return st.st_uid == RpmMethodSettings().database_owner &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a directory counts as one here, unlike in
    // IsTrustedRpmDb.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The home directories of all accounts, in byte order, without duplicates.
std::set<std::string> HomeDirectories() {
    std::set<std::string> homes;
    const std::string& file = RpmMethodSettings().passwd_file;
    passwd entry;
    passwd* result = nullptr;
    char buffer[4096];
    // Without a configured file the accounts come from the system's account database, which can
    // hold more than the local passwd file.
    if (file.empty()) {
        setpwent();
        // The entry's strings lie in buffer, which the next call overwrites; the set keeps copies
        // of its own.
        while (getpwent_r(&entry, buffer, sizeof buffer, &result) == 0 && result != nullptr)
            if (result->pw_dir != nullptr && result->pw_dir[0] != '\0')
                homes.insert(result->pw_dir);
        endpwent();
        return homes;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> stream(fopen(file.c_str(), "re"), fclose);
    // An account file that cannot be opened yields no home directories, so the search then finds
    // nothing.
    if (stream == nullptr) return homes;
    while (fgetpwent_r(stream.get(), &entry, buffer, sizeof buffer, &result) == 0 &&
           result != nullptr)
        if (result->pw_dir != nullptr && result->pw_dir[0] != '\0') homes.insert(result->pw_dir);
    return homes;
}

}  // namespace

std::string RpmDbPath(const std::string& directory) {
    // An empty directory gives ".rpmdb", "/" gives "/.rpmdb" and "/home/u" gives "/home/u/.rpmdb".
    if (directory.empty() || directory.back() == '/') return directory + ".rpmdb";
    return directory + "/.rpmdb";
}

bool HasProductRpmDb(const std::string& directory) {
    const std::string database = RpmDbPath(directory);
    // rpm expands macros in the database path, more than once: a '%' cannot reach it literally.
    if (database.find('%') != std::string::npos || !IsDirectory(database)) return false;
    // rpm exits with 0 when a package in that database owns the product's directory. The "--"
    // keeps a path that begins with "-" from being read as an option.
    return RunCommandAndWait("rpm -q --dbpath " + LinuxEx::ShellQuote(database) + " -f -- " +
                             LinuxEx::ShellQuote(RpmMethodSettings().product_dir) +
                             " >/dev/null 2>&1") == 0;
}

bool IsTrustedRpmDb(const std::string& directory) {
    const std::string database = RpmDbPath(directory);
    struct stat st;
    // lstat does not follow links, so a ".rpmdb" that is itself a symbolic link fails the
    // directory test.
    if (lstat(database.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !IsTrustedEntry(st))
        return false;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(database.c_str()), closedir);
    if (listing == nullptr) return false;
    while (const dirent* item = readdir(listing.get())) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        // Each entry is looked up relative to the directory already open, and a link is judged as
        // a link, not by its target.
        if (fstatat(dirfd(listing.get()), item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISLNK(st.st_mode) || !IsTrustedEntry(st))
            return false;
    }
    return true;
}

void LocatePrivateRpmDb() {
    const std::string& private_dir = RpmMethodSettings().private_dir;
    if (HasProductRpmDb(private_dir)) {
        InstallerLog::Info("RPM DB was found in %s.", private_dir.c_str());
        return;
    }
    InstallerLog::Info("RPM DB was not found in %s. Trying to detect its location.",
                       private_dir.c_str());
    std::string found;
    // The set is sorted, so "/home/a" is tried before "/root" and the same accounts give the same
    // choice. The ownership test stands first, so rpm is not run on a database that fails it.
    for (const std::string& home : HomeDirectories()) {
        // A database that someone else could have written must not become root's.
        if (IsTrustedRpmDb(home) && HasProductRpmDb(home)) {
            found = home;
            break;
        }
    }
    if (found.empty()) {
        InstallerLog::Error("Location of RPM DB was not detected.");
        if (IsDirectory(RpmMethodSettings().product_dir))
            InstallerLog::Error(
                "Could not detect location of RPM database on Debian system during update.");
        return;
    }
    InstallerLog::Info("RPM DB was found in %s directory.", found.c_str());
    if (found == private_dir) return;
    InstallerLog::Info("Need to copy it to %s.", private_dir.c_str());
    // The result is not checked: if the directory cannot be made, the copy below fails and that is
    // logged.
    RunCommandAndWait("mkdir -p " + private_dir);
    // -T: a stale private database must be replaced, not receive the copy as a subdirectory.
    if (RunCommandAndWait("cp -a -T " + LinuxEx::ShellQuote(RpmDbPath(found)) + " " +
                          RpmDbPath(private_dir)) != 0)
        InstallerLog::Error("Failed to copy RPM DB to %s.", private_dir.c_str());
    else
        InstallerLog::Info("RPM DB successfully copied to %s.", private_dir.c_str());
}
