// Backup and restore where the system refuses a step, set up in namespaces of this process
// only. Prints one line per step; exits 77 when the namespace cannot be made.
//   owner DIR ANSWER: in a user namespace that maps only root, restores DIR/item with an owner
//     the namespace cannot name; ANSWER is the callback's answer, or "none" for no callback.
//     Prints "code=<hex> exists=<0|1> asked=<n> mode=<octal permissions, or - when missing>".
//   ramfs DIR: mounts a ramfs (no extended attributes) on DIR in a private mount namespace;
//     restores "selinux" and "user" with one attribute each and backs up "plain".
//     Prints "<name> code=<hex> exists=<0|1>" and "backup code=<hex> attributes=<records>".
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/file/backup.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "tests/support/backup_streams.h"

namespace {

constexpr int kUnsupported = 77;

bool WriteProcFile(const char* path, const char* text) {
    const int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
    close(fd);
    return ok;
}

std::unique_ptr<rio_dir> OpenDirectory(const char* path) {
    std::unique_ptr<rio_dir> current(OpenCurrentDir());
    return std::unique_ptr<rio_dir>(current->OpenDir(Common::FileNameFromSystem(path).c_str()));
}

uint32_t Restore(rio_dir& dir, const char16_t* name, test_support::MemoryRestoreSource& source,
                 BackupCallback* callback) {
    BackupRequest request{};
    request.code = kIoctlRestore;
    request.source = &source;
    request.callback = callback;
    request.name = name;
    dir.IOCTL(&request);
    return dir.TakeError().GetCode();
}

bool Exists(const std::string& path) {
    struct stat data;
    return lstat(path.c_str(), &data) == 0;
}

int Owner(const char* path, const char* answer) {
    if (unshare(CLONE_NEWUSER) != 0 || !WriteProcFile("/proc/self/uid_map", "0 0 1\n") ||
        !WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/gid_map", "0 0 1\n"))
        return kUnsupported;
    auto dir = OpenDirectory(path);
    test_support::MemoryRestoreSource source(
        {{kStreamData, "data"},
         {kStreamUnixEntry, test_support::UnixRecord(kEntryFile, 1000, 1000, S_IFREG | 04750)}});
    test_support::ScriptedCallback callback;
    const bool ask = std::strcmp(answer, "none") != 0;
    if (ask) callback.answer = std::atoi(answer);
    const uint32_t code = Restore(*dir, u"item", source, ask ? &callback : nullptr);
    struct stat data;
    const bool exists = lstat((std::string(path) + "/item").c_str(), &data) == 0;
    std::printf("code=%X exists=%d asked=%zu mode=", code, exists, callback.asked_errors.size());
    if (exists) {
        std::printf("%o\n", static_cast<unsigned>(data.st_mode & 07777));
    } else {
        std::printf("-\n");
    }
    return 0;
}

int Ramfs(const char* path) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("none", path, "ramfs", 0, nullptr) != 0)
        return kUnsupported;
    auto dir = OpenDirectory(path);
    struct Entry {
        const char* name;
        const char16_t* wide;
        const char* attribute;
    };
    for (const Entry& entry :
         {Entry{"selinux", u"selinux", "security.selinux"}, Entry{"user", u"user", "user.x"}}) {
        test_support::MemoryRestoreSource source(
            {{kStreamData, "x"},
             {kStreamExtendedAttributes, test_support::XattrRecord(entry.attribute, "value")}});
        const uint32_t code = Restore(*dir, entry.wide, source, nullptr);
        std::printf("%s code=%X exists=%d\n", entry.name, code,
                    Exists(std::string(path) + "/" + entry.name));
    }

    const int fd = open((std::string(path) + "/plain").c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return 2;
    close(fd);
    std::unique_ptr<file_identifier> id;
    std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
    for (; it != nullptr && !it->error.Failed() && id == nullptr; it->Next())
        if (std::u16string(it->GetName()) == u"plain") id.reset(it->GetIdentifier());
    if (id == nullptr) return 2;
    test_support::RecordingBackupSink sink;
    BackupRequest request{};
    request.code = kIoctlBackup;
    request.sink = &sink;
    request.entry = id.get();
    dir->IOCTL(&request);
    const uint32_t code = dir->TakeError().GetCode();
    const test_support::RecordedStream* attributes = sink.Find(kStreamExtendedAttributes);
    std::printf("backup code=%X attributes=%d\n", code,
                attributes != nullptr ? static_cast<int>(attributes->chunks.size()) : -1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "owner") == 0) return Owner(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "ramfs") == 0) return Ramfs(argv[2]);
    std::fprintf(stderr, "usage: backup_namespace_helper owner DIR ANSWER | ramfs DIR\n");
    return 2;
}
