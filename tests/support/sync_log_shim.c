/* Preloaded into a program under test (LD_PRELOAD): appends a line for every fsync, fdatasync
 * and rename that succeeds to the file named by VELTRAN_SYNC_LOG, so that a test sees in which
 * order files and directories reach the disk. Lines: "fsync <path>", "fdatasync <path>",
 * "rename <from> <to>", with the path of a descriptor as /proc names it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void Append(const char* verb, const char* first, const char* second) {
    const char* log = getenv("VELTRAN_SYNC_LOG");
    if (log == NULL) return;
    char line[3 * PATH_MAX];
    const int length = second == NULL
                           ? snprintf(line, sizeof line, "%s %s\n", verb, first)
                           : snprintf(line, sizeof line, "%s %s %s\n", verb, first, second);
    if (length <= 0 || (size_t)length >= sizeof line) return;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (write(fd, line, (size_t)length) != length) {
        /* Nothing to do: the test sees the line missing. */
    }
    close(fd);
}

static void PathOf(int fd, char* path, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, size - 1);
    path[length < 0 ? 0 : length] = 0;
}

/* A path relative to `dir` (AT_FDCWD: the working directory) made absolute. */
static void PathAt(int dir, const char* name, char* path, size_t size) {
    if (name[0] == '/' || dir == AT_FDCWD) {
        snprintf(path, size, "%s", name);
        return;
    }
    char base[PATH_MAX];
    PathOf(dir, base, sizeof base);
    snprintf(path, size, "%s/%s", base, name);
}

static void LogDescriptor(const char* verb, int fd) {
    char path[PATH_MAX];
    PathOf(fd, path, sizeof path);
    Append(verb, path, NULL);
}

int fsync(int fd) {
    static int (*real)(int);
    if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    const int result = real(fd);
    if (result == 0) LogDescriptor("fsync", fd);
    return result;
}

int fdatasync(int fd) {
    static int (*real)(int);
    if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    const int result = real(fd);
    if (result == 0) LogDescriptor("fdatasync", fd);
    return result;
}

static void LogRename(int from_dir, const char* from, int to_dir, const char* to) {
    char from_path[PATH_MAX], to_path[PATH_MAX];
    PathAt(from_dir, from, from_path, sizeof from_path);
    PathAt(to_dir, to, to_path, sizeof to_path);
    Append("rename", from_path, to_path);
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (real == NULL) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const int result = real(from, to);
    if (result == 0) LogRename(AT_FDCWD, from, AT_FDCWD, to);
    return result;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static int (*real)(int, const char*, int, const char*);
    if (real == NULL)
        real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    const int result = real(from_dir, from, to_dir, to);
    if (result == 0) LogRename(from_dir, from, to_dir, to);
    return result;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
    static int (*real)(int, const char*, int, const char*, unsigned int);
    if (real == NULL)
        real = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT,
                                                                                "renameat2");
    const int result = real(from_dir, from, to_dir, to, flags);
    if (result == 0) LogRename(from_dir, from, to_dir, to);
    return result;
}
